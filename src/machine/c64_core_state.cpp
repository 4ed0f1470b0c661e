#include "machine/c64_core.h"

#include <algorithm>

#include "cartridge/cartridge.h"
#include "cia/cia.h"
#include "cpu/cpu.h"
#include "machine/memory_map.h"
#include "support/state_archive.h"
#include "video/vic.h"

void TC64Core::TransferState(TStateArchive& a) {
    a(PortSwap);
    a(KeyboardJoystick);
    a(KeyIsDown);
    a(KeyChangeUnseen);
    a(KeyMatrix);
    a(KeyRevMatrix);
    a(LineBudget);
    a(LineEnd);
    a(AutoDrive);
    a(BudgetShift);
    a(RunStart);
    a(SIDRunCycles);
    a(Due);
    a(DueStale);
    a(StoppedEarly);
    a(LineStart);
    a(VICAssertedAt);
    a(InterpretedToInterrupt);
    a(NmiEdgesSeen);
    a(LightPenSeen);
    a(BankSeen);
    if (!a.Loading()) return;
    BankSeen &= 3;
    // A line has at most its cycles to give, less an instruction's and an interrupt's overshoot.
    LineBudget = std::clamp(LineBudget, -2 * TVIC::kLineCycles, 2 * TVIC::kLineCycles);
    // The current stretch lies inside the line.
    if (LineEnd - LineStart < 0 || LineEnd - LineStart > TVIC::kLineCycles)
        LineStart = LineEnd - TVIC::kLineCycles;
}

void TC64Core::StateLoaded() {
    Running = false;
    // The tape is not part of the state: a moving one goes on in the loaded machine's time.
    Tape.Rebase(Cycle());
    CIA1->Core.FlagAt = Tape.NextEdge;
    PatchKernal();
    Memory->PortUpdate();
    VIC->SetCartridgeView(Cartridge ? Cartridge->VideoHigh() : nullptr); // the bank the cartridge loaded
    CPU->InvalidateAll();
}
