#include "video/vic.h"

TVIC::TVIC() = default;
TVIC::~TVIC() = default;
void TVIC::Reset() {}
int32_t TVIC::StepLine() { return 63; }
uint8_t TVIC::ReadRegister(uint32_t) { return 0; }
void TVIC::WriteRegister(uint32_t, uint8_t) {}
uint8_t TVIC::ReadColorRAM(uint32_t) { return 0; }
void TVIC::WriteColorRAM(uint32_t, uint8_t) {}
void TVIC::SetBank(uint32_t) {}
void TVIC::TriggerLightPen() {}
