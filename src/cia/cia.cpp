#include "cia/cia.h"

TCIA::TCIA() = default;
TCIA::~TCIA() = default;
void TCIA::Reset() {}
void TCIA::Step(int32_t) {}
void TCIA::StepClock() {}
