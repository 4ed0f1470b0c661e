#include "sound/sid.h"

TSID::TSID() = default;
TSID::~TSID() = default;
void TSID::Reset() {}
void TSID::AddCycles(int32_t) {}
uint8_t TSID::ReadRegister(uint32_t) { return 0; }
void TSID::WriteRegister(uint32_t, uint8_t) {}
void TSID::FinishFrame() {}
