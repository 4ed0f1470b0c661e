#include "cpu/cpu.h"
#include "support/state_archive.h"

void TCPU::TransferState(TStateArchive& a) {
    a(Halted);
    a(InterpretNext);
    a(A);
    a(X);
    a(Y);
    a(S);
    a(P);
    a(PC);
    a(CycleCounter);
    a(RunBudget);
    a(CutCycles);
    a(SelfCut);
    a(IrqPolled);
    a(LastPC);
    a(LastOpcode);
    a(BranchStayed);
    a(SavedFlags);
    a(PortDirection);
    a(PortDirectionRead);
    a(PortData);
    a(PortPins);
    a(PortValue);
    a(Bit6Latch);
    a(Bit7Latch);
    a(Bit6Fading);
    a(Bit7Fading);
    a(Bit6Counter);
    a(Bit7Counter);
    a(ExromAsserted);
    a(GameAsserted);
    a(ConfigurationKey);
    a(Configuration);
    a.Bytes(Ram, sizeof Ram);
    if (a.Loading()) Configuration &= 0x7FF;
}
