#include "drive/drive1541.h"

#include <algorithm>
#include <cstring>

#include "cpu/opcode_table.h"
#include "cpu/recompiler.h"
#include "media/d64_image.h"
#include "support/low_memory.h"

namespace {

constexpr int64_t kDriveHz = 1000000;
constexpr int64_t kComputerHz = 985248;
constexpr int32_t kInstructionBudget = 1000; // more than any instruction costs
constexpr int64_t kSwapCycles = 250000;      // the sensor is covered while a disk slides past it

// DOS 2.6's main loop: its top (CLI; LDA $7C; BEQ) and the flags it acts on.
constexpr uint16_t kIdleLoop = 0xEBFF;
constexpr uint16_t kCommandLoop = 0xEBE7; // the loop's entry that takes up a pending command
constexpr uint8_t kIdleLoopCode[5] = {0x58, 0xA5, 0x7C, 0xF0, 0x03};
constexpr uint16_t kAtnPending = 0x7C, kCommandPending = 0x255, kErrorBlink = 0x26C;

// Cycles until a VIA's timers may raise a flag (a bound; 0x10002 when neither runs towards one).
int32_t TimerHorizon(const TVIA& via) {
    int32_t horizon = via.Timer1 + 2;
    if (!(via.Acr & 0x20)) horizon = std::min(horizon, int32_t(via.Timer2) + 1);
    return std::max(horizon, 1);
}

} // namespace

TDrive1541::TDrive1541(const TDriveRomImage& rom) {
    std::memcpy(Rom, rom.Dos, sizeof Rom);
    IdleLoopKnown = std::memcmp(Rom + (kIdleLoop & 0x3FFF), kIdleLoopCode, sizeof kIdleLoopCode) == 0;
    // The processor's translation stamps are 32-bit addresses: it lives in low memory.
    Cpu = LowNew<TCPU>();
    if (!Cpu) return;
    // The drive is always interpreted: its code is small and hits its I/O all the time.
    if (Cpu->Recompiler) {
        TRecompiler::Destroy(Cpu->Recompiler);
        Cpu->Recompiler = nullptr;
    }
    for (uint32_t page = 0; page < kHandlerPages; page++) {
        const uint32_t p = page & 0xFF;
        uint8_t* direct = nullptr;
        const uint8_t* readDirect = nullptr;
        if (p >= 1 && p < 8) readDirect = direct = Cpu->Ram + p * 256; // page 0 keeps its handler
        if (p >= 0x80) readDirect = Rom + (p & 0x3F) * 256;
        ReadRow[page] = {ReadMemory, this, readDirect};
        WriteRow[page] = {WriteMemory, this, direct};
    }
    Cpu->CurrentRead = ReadRow;
    Cpu->CurrentWrite = WriteRow;
    Reset();
}

TDrive1541::~TDrive1541() {
    Disk.Flush();
    LowDelete(Cpu);
}

void TDrive1541::Reset() {
    Wake = INT64_MIN;
    IdleSince = -1;
    Disk.Flush();
    std::memset(Cpu->Ram, 0, 2048);
    SyncVias(Now);
    Via1.Reset();
    Via2.Reset();
    Cpu->Reset();
    WroteLast = false;
    UpdateMechanics();
    UpdateBus();
}

void TDrive1541::InsertDisk(TD64Image* image, TG64Image* g64, const uint32_t* changes) {
    Disk.Flush();
    Wake = INT64_MIN;
    IdleSince = -1;
    Inserted = image;
    InsertedG64 = g64;
    Changes = changes;
    ChangesSeen = changes ? *changes : 0;
    Disk.Attach(image, g64);
    SwapUntil = Now + kSwapCycles;
    LoadTrack();
}

// One instruction and what its cycles bring about: the VIAs, the disk under the head, an interrupt.
inline void TDrive1541::Step() {
    TCPU& cpu = *Cpu;
    InstructionAt = Now;
    InstructionPaid = kInstructionBudget;
    Now += kInstructionBudget - cpu.Interpret(kInstructionBudget);
    if (Now >= ViaDue) SyncVias(Now);
    if (Now >= NextByte) Rotate();
    if ((Via1.Interrupt() || Via2.Interrupt()) && !(cpu.P & FlagI)) Now += cpu.TriggerIRQ();
}

void TDrive1541::RunUntilIdle(int64_t cycles) {
    TCPU& cpu = *Cpu;
    const int64_t limit = Now + cycles;
    while (Now < limit && !cpu.Halted && !(cpu.PC == kIdleLoop && Idle()))
        Step();
    Target = Now;
}

void TDrive1541::Boot() {
    Wake = INT64_MIN;
    IdleSince = -1;
    // The DOS's start-up (its RAM test, the VIAs, the drive's variables), about a second of the drive.
    RunUntilIdle(3000000);
}

void TDrive1541::RunSentCode(const uint8_t* memory, const std::bitset<2048>& written, uint16_t start) {
    TCPU& cpu = *Cpu;
    Boot();
    // An initialise, as the program that sent the code had the disk read before: "I" in the command
    // buffer, taken up by the main loop's command dispatch.
    if (cpu.PC == kIdleLoop) {
        cpu.Ram[0x200] = 'I';
        cpu.Ram[0x274] = 1;
        cpu.Ram[kCommandPending] = 1;
        cpu.PC = kCommandLoop;
        RunUntilIdle(3000000);
    }
    for (size_t a = 0; a < written.size(); a++)
        if (written[a]) cpu.Ram[a] = memory[a];
    // Called from the main loop's command dispatch: the RTS goes back into the loop.
    cpu.PushWord(uint16_t(kIdleLoop - 1));
    cpu.PC = start;
}

void TDrive1541::SetTime(int64_t cycle) {
    Wake = INT64_MIN;
    IdleSince = -1;
    ComputerClock = cycle;
    Fraction = 0;
}

void TDrive1541::RunTo(int64_t cycle) {
    const int64_t delta = cycle - ComputerClock;
    if (delta <= 0) return;
    ComputerClock = cycle;
    Fraction += delta * kDriveHz;
    const int64_t whole = Fraction / kComputerHz;
    Fraction -= whole * kComputerHz;
    Target += whole;

    TCPU& cpu = *Cpu;
    while (true) {
        if (cpu.Halted) { // a jam: only time passes
            Now = std::max(Now, Target);
            break;
        }
        const uint32_t pc = cpu.PC;
        if (pc == kIdleLoop && IdleLoopKnown && Idle()) {
            if (Arrived && SkipIdlePeriods() && Now >= Target) break;
            // Nothing but an interrupt moves the loop on: time passes up to the next one.
            const int64_t until = std::min<int64_t>(
                Target, ViaClock + std::min(Via1.CyclesToTimerFlag(), Via2.CyclesToTimerFlag()));
            if (until > Now) {
                Now = until;
                SyncVias(Now);
                if (Now >= NextByte) Rotate();
                if (Via1.Interrupt() || Via2.Interrupt()) Now += cpu.TriggerIRQ();
                if (Now >= Target) break;
                continue;
            }
        }
        const TReadEntry& e = ReadRow[pc >> 8];
        const uint8_t opcode = e.Direct ? e.Direct[pc & 0xFF] : ReadMemory(this, pc, pc >> 8);
        if (Now + OpcodeTable[opcode].Cycles > Target) break;
        Arrived = true;
        Step();
    }
    UpdateWake();
}

// At the main loop's top after instructions ran: compares the state with the one met there last
// time. The same state again, with nothing but time between (the motor off, no disk passing the
// sensor), repeats for as long as nothing from outside changes it, which cannot happen inside one
// RunTo: whole periods up to the target pass at once. True when it skipped.
bool TDrive1541::SkipIdlePeriods() {
    Arrived = false;
    TCPU& cpu = *Cpu;
    if (NextByte != INT64_MAX || Now < SwapUntil || Swapped() || Disk.Dirty) {
        IdleSince = -1;
        return false;
    }
    TIdleState state;
    std::memcpy(state.Ram, cpu.Ram, sizeof state.Ram);
    state.A = cpu.A, state.X = cpu.X, state.Y = cpu.Y, state.S = cpu.S, state.P = cpu.P;
    state.Phase = Phase, state.ComputerPort = ComputerPort, state.Head = Head;
    SyncVias(Now);
    state.Via1 = Via1.WithoutFreeCounters(), state.Via2 = Via2.WithoutFreeCounters();
    const bool pb7[2] = {Via1.Pb7Level(), Via2.Pb7Level()};
    if (IdleSince < 0 || !(state == IdleState)) {
        IdleState = state;
        IdleSince = Now;
        IdlePb7[0] = pb7[0], IdlePb7[1] = pb7[1];
        Period = 0;
        return false;
    }
    Period = Now - IdleSince;
    IdleSince = Now;
    // PB7 off the pin toggled an odd number of times a period when it differs from the last time.
    const bool toggles[2] = {pb7[0] != IdlePb7[0], pb7[1] != IdlePb7[1]};
    IdlePb7[0] = pb7[0], IdlePb7[1] = pb7[1];
    const int64_t periods = (Target - Now) / Period;
    if (periods <= 0) return false;
    // The VIAs' timers are where they were a period ago but for those that only count.
    Via1.AdvanceFreeCounters(periods * Period);
    Via2.AdvanceFreeCounters(periods * Period);
    if (toggles[0] && (periods & 1)) Via1.SetPb7Level(!pb7[0]);
    if (toggles[1] && (periods & 1)) Via2.SetPb7Level(!pb7[1]);
    IdlePb7[0] = Via1.Pb7Level(), IdlePb7[1] = Via2.Pb7Level();
    Now += periods * Period;
    ViaClock = Now;
    ViaDue += periods * Period;
    IdleSince = Now;
    return true;
}

void TDrive1541::UpdateWake() {
    Wake = ComputerClock;
    // Periodic: nothing but the computer (an access to $DD00) or a disk going in needs it to run.
    if (Period > 0 && IdleSince >= 0) {
        Wake = INT64_MAX;
        return;
    }
    if (Cpu->PC != kIdleLoop || !IdleLoopKnown || !Idle() || NextByte != INT64_MAX) return;
    const int32_t flag = std::min(Via1.CyclesToTimerFlag(), Via2.CyclesToTimerFlag());
    if (flag == INT32_MAX) {
        Wake = INT64_MAX;
        return;
    }
    // Drive cycles from the present (Target) to the flag, as computer cycles, rounded down: the
    // drive wakes a cycle early rather than late.
    const int64_t ahead = ViaClock + flag - Target;
    if (ahead > 0) Wake = ComputerClock + ahead * kComputerHz / kDriveHz;
}

bool TDrive1541::Idle() const {
    const uint8_t* ram = Cpu->Ram;
    return !ram[kAtnPending] && !ram[kCommandPending] && !ram[kErrorBlink] && !Via1.Interrupt() &&
           !Via2.Interrupt();
}

int64_t TDrive1541::AccessCycle() const {
    return InstructionAt + (InstructionPaid - Cpu->RunBudget) - 1;
}

void TDrive1541::SyncVias(int64_t cycle) {
    const int64_t n = cycle - ViaClock;
    if (n > 0) {
        Via1.Advance(int32_t(std::min<int64_t>(n, INT32_MAX)));
        Via2.Advance(int32_t(std::min<int64_t>(n, INT32_MAX)));
        ViaClock = cycle;
    }
    ViaDue = ViaClock + std::min(TimerHorizon(Via1), TimerHorizon(Via2));
}

void TDrive1541::SetComputerPort(uint8_t portA) {
    if (portA != ComputerPort) IdleSince = -1;
    ComputerPort = portA;
    SyncVias(Now);
    UpdateBus();
    UpdateWake();
}

void TDrive1541::UpdateBus() {
    const uint8_t pb = Via1.PortBOutput();
    const bool atnLow = ComputerPort & 0x08;
    const bool acknowledge = pb & 0x10;
    const bool dataLow = (ComputerPort & 0x20) || (pb & 0x02) || atnLow != acknowledge;
    const bool clkLow = (ComputerPort & 0x10) || (pb & 0x08);
    Via1.PortBInput = uint8_t(0x1A | (dataLow ? 0x01 : 0) | (clkLow ? 0x04 : 0) | (atnLow ? 0x80 : 0));
    Via1.SetCA1(atnLow);
    ComputerIn = uint8_t((clkLow ? 0 : 0x40) | (dataLow ? 0 : 0x80));
}

void TDrive1541::SenseWriteProtect() {
    // A disk swapped by the host (the same image object reopened) passes the sensor too.
    if (Swapped()) {
        Disk.Flush();
        ChangesSeen = *Changes;
        SwapUntil = Now + kSwapCycles;
        LoadTrack();
    }
    const bool covered = Now < SwapUntil || (Inserted && Inserted->IsOpen() && Inserted->ReadOnly) ||
                         (InsertedG64 && InsertedG64->IsOpen() && InsertedG64->ReadOnly);
    Via2.PortBInput = uint8_t((Via2.PortBInput & ~0x10) | (covered ? 0 : 0x10));
}

void TDrive1541::LoadTrack() {
    const int oldSize = Disk.Size;
    Disk.LoadHalfTrack(Head);
    Position = int(int64_t(Position) * Disk.Size / oldSize) % Disk.Size;
}

void TDrive1541::UpdateMechanics() {
    const uint8_t pb = Via2.PortBOutput();
    const uint8_t phase = pb & 3;
    if (phase != Phase) {
        if (phase == ((Phase + 1) & 3)) Head = std::min(Head + 1, 84);
        if (phase == ((Phase + 3) & 3)) Head = std::max(Head - 1, 2);
        Phase = phase;
        if (!Disk.Holds(Head)) {
            Disk.Flush();
            LoadTrack();
        }
    }
    if (!(pb & 0x04))
        NextByte = INT64_MAX;
    else if (NextByte == INT64_MAX)
        NextByte = Now + 32 - 2 * ((pb >> 5) & 3);
}

void TDrive1541::Rotate() {
    while (Now >= NextByte) {
        const int64_t at = NextByte;
        if (at > ViaClock) SyncVias(at);
        ByteBoundary();
        const uint32_t zone = (Via2.PortBOutput() >> 5) & 3;
        NextByte = at + 32 - 2 * zone; // 32, 30, 28, 26 cycles a byte
    }
}

void TDrive1541::ByteBoundary() {
    const bool writing = !Via2.CB2Output();
    if (Swapped()) SenseWriteProtect();
    if (writing) {
        Disk.Ring[Position] = Via2.PortAOutput();
        Disk.Dirty = true;
    } else if (WroteLast) {
        Disk.Flush();
    }
    WroteLast = writing;
    if (writing || !Sync) { // byte ready
        if (!writing) Via2.PortAInput = Disk.Ring[Position];
        Via2.SetCA1(false);
        Via2.SetCA1(true);
        if (Via2.CA2Output()) Cpu->P |= FlagV;
    }
    const int previous = Position;
    Position = Position + 1 == Disk.Size ? 0 : Position + 1;
    Sync = !writing && Disk.Ring[Position] == 0xFF && Disk.Ring[previous] == 0xFF;
    Via2.PortBInput = uint8_t((Via2.PortBInput & 0x7F) | (Sync ? 0 : 0x80));
}

uint8_t TDrive1541::ReadMemory(void* object, uint32_t address, uint32_t page) {
    auto& d = *static_cast<TDrive1541*>(object);
    const uint32_t p = page & 0xFF;
    if (p < 8) return d.Cpu->Ram[address & 0x7FF];
    if (p >= 0x80) return d.Rom[address & 0x3FFF];
    if (p >= 0x18 && p < 0x20) {
        d.SyncVias(d.AccessCycle());
        if (p >= 0x1C) {
            if ((address & 15) == 0) d.SenseWriteProtect();
            return d.Via2.Read(address & 15);
        }
        return d.Via1.Read(address & 15);
    }
    return uint8_t(address >> 8);
}

void TDrive1541::WriteMemory(void* object, uint32_t address, uint8_t value) {
    auto& d = *static_cast<TDrive1541*>(object);
    const uint32_t p = (address >> 8) & 0xFF;
    if (p < 8) {
        d.Cpu->Ram[address & 0x7FF] = value;
        return;
    }
    if (p < 0x18 || p >= 0x20) return;
    d.SyncVias(d.AccessCycle());
    const uint32_t reg = address & 15;
    if (p >= 0x1C) {
        d.Via2.Write(reg, value);
        if (reg == 0 || reg == 2) d.UpdateMechanics();
    } else {
        d.Via1.Write(reg, value);
        if (reg == 0 || reg == 2) d.UpdateBus();
    }
    d.SyncVias(d.ViaClock); // a timer written: its horizon moved
}
