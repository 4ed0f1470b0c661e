// The execution loop the machine calls once per RunLine.
#include "cpu/cpu.h"
#include "cpu/recompiler.h"

int32_t TCPU::Execute(int32_t budget) {
    const int32_t start = budget;
    RunBudget = budget;
    CutCycles = 0;
    SelfCut = 0;
    IrqPolled = false; // the decision of the last run's end was taken between the runs
    if (Stopped | Stepping) [[unlikely]]
        budget = ExecuteMonitored(budget);
    else if (Recompiler && !Interpreting)
        budget = Recompiler->Execute(budget);
    else
        while (budget >= 0 && Halted == 0 && !BreakAt(PC))
            budget = Interpret(budget);

    const int32_t executed = start - budget - CutCycles;
    if (executed > 0) {
        if (Bit6Fading) Bit6Counter -= executed;
        if (Bit7Fading) Bit7Counter -= executed;
        CycleCounter += executed;
    }
    RefreshPortMirror();
    return budget;
}

// Stopped: nothing runs. Stepping: each instruction is interpreted after the monitor saw it.
int32_t TCPU::ExecuteMonitored(int32_t budget) {
    while (!Stopped && budget >= 0 && Halted == 0) {
        if (Monitor->StopBefore(*this)) {
            Stopped = 1;
            break;
        }
        budget = Interpret(budget);
    }
    return budget;
}
