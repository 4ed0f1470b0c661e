// TCPU: the 6510 processor of the machine, the state of its on-chip port and its view of memory.
//
// Every memory access goes through a handler row of 257 pages that the machine's memory map selects
// for the current configuration (machine/memory_map.h), so the processor never decodes addresses at
// access time. Page 256 repeats page 0: an address computation that passes $FFFF, such as ($FF),Y,
// reaches page 0's handler, which also serves the processor port at $00/$01. The port's output bits
// 6 and 7 keep a written 1 for 350,000 cycles after they become inputs, as the real port's
// capacitance does: the execution loop counts the cycles and refreshes the port's RAM mirror.
//
// Instructions run in the interpreter (Interpret), the reference semantics of all 256 opcodes.
// Execute runs instructions on a signed cycle budget: an instruction starts while the budget is 0
// or more and pays its cycles before it runs, so the budget ends at most one instruction negative.
//
// The object lives in low memory: generated code reaches its fields with 32-bit addresses.
#pragma once
#include <cstdint>
#include <cstring>

class TCPU;
class TMemoryResolver;
class TStateArchive;
class TRecompiler;

// Handler of one page for one configuration: the function and the object it is called with.
// Read handlers get the full address (up to $100FF) and its page; write handlers the full address.
using TReadHandler = uint8_t (*)(void* object, uint32_t address, uint32_t page);
using TWriteHandler = void (*)(void* object, uint32_t address, uint8_t value);
// Direct is set for pages of plain memory (RAM above page 0, the ROM copies): the page's 256 bytes,
// which the memory operations then use without the call. The function works for every page.
struct TReadEntry {
    TReadHandler Function;
    void* Object;
    const uint8_t* Direct;
};
struct TWriteEntry {
    TWriteHandler Function;
    void* Object;
    uint8_t* Direct;
};
inline constexpr uint32_t kHandlerPages = 257;

// The processor's memory operations as translated code calls them: the first argument carries the
// address (or, for Push and PushWord, the value pushed), the second the value written. The result
// is the byte or word read.
using TMemoryOperation = uint32_t (*)(TCPU* cpu, uint32_t addressOrValue, uint32_t value);
enum TMemoryOperationIndex : uint32_t {
    MemReadByte,
    MemWriteByte,
    MemReadWordZeroPage,
    MemReadWord,
    MemReadWordPageWrap,
    MemPush,
    MemPushWord,
    MemPop,
    MemPopWord,
    MemoryOperationCount,
};
struct TMemoryOperationEntry {
    TMemoryOperation Function;
    TCPU* Object;
};

// The monitor's view of execution (monitor/monitor.h). StopBefore is asked before an instruction at an
// address whose BreakFlags byte is set, and before every instruction while the processor steps;
// true stops the processor there: Execute returns, and runs nothing while Stopped stays set.
class TExecutionMonitor {
  public:
    virtual bool StopBefore(TCPU& cpu) = 0;

  protected:
    ~TExecutionMonitor() = default;
};

// Receives trap numbers 8-255 (the script's OpcodeTrap); context is passed back unchanged.
using TOpcodeTrapHandler = void (*)(void* context, int32_t trapNumber);

// What traps 0-3, the KERNAL's serial-bus byte routines, reach; the machine supplies it. Every call
// returns the status bits the KERNAL ORs into $90.
class TBusTrapHandler {
  public:
    virtual uint8_t Command(uint8_t byte) = 0;   // LISTEN, TALK, UNLISTEN, UNTALK
    virtual uint8_t Secondary(uint8_t byte) = 0; // the secondary address after a command
    virtual uint8_t SendByte(uint8_t byte, bool last) = 0;
    virtual uint8_t ReceiveByte(uint8_t& byte) = 0;

  protected:
    ~TBusTrapHandler() = default;
};

// Status flags.
enum : uint8_t {
    FlagC = 0x01,
    FlagZ = 0x02,
    FlagI = 0x04,
    FlagD = 0x08,
    FlagB = 0x10,
    Flag5 = 0x20,
    FlagV = 0x40,
    FlagN = 0x80,
};

inline constexpr int32_t kPortFadeCycles = 350000;

// Of the `into` last cycles of a run of bus cycles (an instruction, an interrupt entry) that fall on
// or after the cycle in which BA went low, those the 6510 still makes: writes, in BA's first three
// cycles. Bit k of `writes` marks the k-th cycle from the end as a write.
inline int32_t WritesUnderBA(uint32_t writes, int32_t into) {
    int32_t done = 0;
    while (done < 3 && done < into && ((writes >> (into - 1 - done)) & 1))
        done++;
    return done;
}
// The write cycles of an interrupt entry (as BRK: the pushes of PC and P, then the vector's reads).
inline constexpr uint32_t kInterruptWrites = 0x1C;

class TCPU {
  public:
    TCPU();
    ~TCPU();
    TCPU(const TCPU&) = delete;
    TCPU& operator=(const TCPU&) = delete;

    // --- Register state (read and written directly by the script natives GetCPU/SetCPU) ---
    int32_t Halted = 0; // nonzero stops execution: -1 interpreter jam or unhandled trap, 1 translated jam
    int32_t InterpretNext = 0; // translated code asks Execute to interpret the next instruction
    uint8_t A = 0, X = 0, Y = 0;
    uint8_t S = 0xFF;
    uint8_t P = Flag5;
    uint16_t PC = 0;
    int64_t CycleCounter = 0; // cycles executed since the host last cleared it
    // The running budget as of the memory access in progress: the interpreter keeps it here and
    // translated code stores it before every handler call and reloads it after, so a handler may cut
    // it (CutBudget) to end the run after the instruction in progress or a later one.
    int32_t RunBudget = 0;
    int32_t CutCycles = 0; // taken off by CutBudget during this Execute
    int32_t SelfCut = 0;   // of those, cut by the processor itself (HoldForIrq)
    // The IRQ line's sources (the machine points them at the chips' outputs): an instruction that
    // clears I while one is active ends the run where the 6510 takes the IRQ.
    const uint8_t* IrqLines[2] = {&kLineInactive, &kLineInactive};
    static constexpr uint8_t kLineInactive = 0;
    bool IrqPolled = false; // HoldForIrq: the IRQ is taken at the stop even if I is set by then
    // The video chip's BA, armed by the machine for a run that reaches the cycle in which BA goes
    // low: the instruction whose cycles reach past the budget BAStart waits BAStall cycles there,
    // less the writes at its end that the 6510 still makes (WritesUnderBA); a run so armed is
    // interpreted. kNoBA: not armed.
    static constexpr int32_t kNoBA = INT32_MIN / 2;
    bool Interpreting = false; // the machine has the next run interpreted
    // The last instruction the interpreter ran: its address and opcode.
    uint16_t LastPC = 0;
    uint8_t LastOpcode = 0;
    bool BranchStayed = false; // the last branch was taken to the page it was in
    bool HighDropped = false;  // the SH* instruction in progress stores its register unchanged
    bool BADeferred = false;   // the interpreted instruction waits for BA after its writes
    int32_t BAStart = kNoBA;
    int32_t BAStall = 0;
    uint8_t SavedFlags = 0; // P AND $3C while translated code runs

    // --- Processor port (its logic: machine/memory_map.h) ---
    uint8_t PortDirection = 0;     // last value written to $00
    uint8_t PortDirectionRead = 0; // what $00 reads
    uint8_t PortData = 0x3F;       // last value written to $01
    uint8_t PortPins = 0x3F;       // value last driven on each pin
    uint8_t PortValue = 0x3F;      // $01 before the bit 6/7 fall-off
    uint8_t Bit6Latch = 0, Bit7Latch = 0;
    bool Bit6Fading = false, Bit7Fading = false;
    int32_t Bit6Counter = kPortFadeCycles, Bit7Counter = kPortFadeCycles;
    bool ExromAsserted = false, GameAsserted = false;
    uint8_t ConfigurationKey = 0xFF; // data OR NOT direction
    uint32_t Configuration = 0x7DF;  // 11-bit configuration number
    uint32_t CurrentStamp = 0xFF;    // translation validity stamp: the configuration key

    // --- Memory ---
    TReadEntry* CurrentRead = nullptr; // handler row of the current configuration (257 pages)
    TWriteEntry* CurrentWrite = nullptr;
    TMemoryOperationEntry MemoryOperations[MemoryOperationCount];
    TOpcodeTrapHandler OpcodeTrap = nullptr; // null: traps 8-255 halt the processor
    void* OpcodeTrapContext = nullptr;
    TBusTrapHandler* BusTraps = nullptr; // null: no device answers traps 0-3

    // --- Monitor (null and 0 unless a monitor holds breakpoints or steps: then they cost nothing) ---
    TExecutionMonitor* Monitor = nullptr;
    const uint8_t* BreakFlags = nullptr; // 65536 bytes: nonzero where Monitor is asked first
    uint8_t Stopped = 0;                 // Execute runs nothing
    uint8_t Stepping = 0;                // every instruction interpreted, Monitor asked before each
    // An execution breakpoint at address: asks the monitor; true when the processor stops there.
    bool BreakAt(uint32_t address) {
        if (!BreakFlags || !BreakFlags[address] || !Monitor->StopBefore(*this)) return false;
        Stopped = 1;
        return true;
    }
    const TMemoryResolver* Resolver = nullptr; // the machine's memory map: which accesses skip handlers

    // Translation stamps: StampLocation[a] is the low-memory address of the 32-bit stamp of the
    // translation of address a. Writes set bit 31 of the stamps of a - 2 .. a. Until translations
    // exist every entry points into Stamps.
    uint32_t StampLocation[65536];
    uint32_t Stamps[65536];

    alignas(16) uint8_t Ram[65536];

    // --- Operations ---
    void Reset();
    // Registers, port and RAM saved or loaded (cpu_state.cpp); the owner brings the port's rows up
    // to date and drops the translations after a load.
    void TransferState(TStateArchive& a);
    // RAM $00/$01 = what the port reads.
    void RefreshPortMirror() {
        Ram[0] = PortDirectionRead;
        if (Bit6Fading || Bit7Fading) ApplyPortFade();
        Ram[1] = uint8_t((Bit6Latch | Bit7Latch | 0x3F) & PortValue);
    }
    // A held output bit whose fade counter ran out reads 0 from now on.
    void ApplyPortFade() {
        if (Bit6Fading && Bit6Counter <= 0) {
            Bit6Latch = 0;
            Bit6Fading = false;
        }
        if (Bit7Fading && Bit7Counter <= 0) {
            Bit7Latch = 0;
            Bit7Fading = false;
        }
    }

    [[gnu::always_inline]] uint8_t ReadByte(uint32_t address) {
        const TReadEntry& e = CurrentRead[address >> 8];
        if (e.Direct) return e.Direct[address & 0xFF];
        return e.Function(e.Object, address, address >> 8);
    }
    [[gnu::always_inline]] void WriteByte(uint32_t address, uint8_t value) {
        InvalidateAddress(address);
        const TWriteEntry& e = CurrentWrite[address >> 8];
        if (e.Direct)
            e.Direct[address & 0xFF] = value;
        else
            e.Function(e.Object, address, value);
    }
    uint16_t ReadWord(uint32_t address) { return uint16_t(ReadByte(address) | (ReadByte(address + 1) << 8)); }
    // Page 0 is RAM in every configuration the processor uses; only $00 and $01 need the port.
    [[gnu::always_inline]] uint8_t ReadZeroPage(uint32_t address) {
        address &= 0xFF;
        return address >= 2 ? Ram[address] : ReadPort(address);
    }
    [[gnu::always_inline]] void WriteZeroPage(uint32_t address, uint8_t value) {
        InvalidateAddress(address);
        if (address >= 2)
            Ram[address] = value;
        else
            WritePort(address, value);
    }
    uint16_t ReadWordZeroPage(uint32_t address) {
        return uint16_t(ReadZeroPage(address) | (ReadZeroPage(address + 1) << 8));
    }
    uint16_t ReadWordPageWrap(uint32_t address) {
        return uint16_t(ReadByte(address) | (ReadByte((address & 0xFF00) | ((address + 1) & 0xFF)) << 8));
    }
    void Push(uint8_t value) {
        const uint32_t address = 0x100 + S;
        InvalidateAddress(address);
        WriteStack(address, value);
        S--;
    }
    void PushWord(uint16_t value) {
        const uint32_t address = 0x100 + S;
        WriteStack(address, uint8_t(value >> 8));
        S--;
        WriteStack(0x100 + S, uint8_t(value));
        S--;
        // The four stack addresses from the first S - 3 to the first S.
        for (int i = 0; i < 4; i++)
            InvalidateOne((address - 3 + i) & 0xFFFF);
    }
    uint8_t Pop() {
        S++;
        return ReadByte(0x100 + S);
    }
    uint16_t PopWord() {
        const uint8_t lo = Pop();
        return uint16_t(lo | (Pop() << 8));
    }

    int32_t TriggerNMI(); // interrupt entry through $FFFA; returns the cycles taken (7)
    int32_t TriggerIRQ(); // 0 while I is set (unless IrqPolled); else entry through $FFFE and 7

    int32_t Interpret(int32_t budget); // one instruction; returns the budget left
    int32_t Execute(int32_t budget);   // runs while the budget is 0 or more; returns what is left
    // Takes cycles off the running budget from inside a memory handler (the cycles are not executed).
    void CutBudget(int32_t cycles) {
        RunBudget -= cycles;
        CutCycles += cycles;
        if (BAStart != kNoBA) BAStart -= cycles;
    }
    // The instruction just charged reaches past BAStart: the wait is added to the budget, before the
    // instruction's accesses (early) unless all its cycles from BA's fall are writes it still makes.
    void WaitForBA(int32_t& budget, uint8_t opcode, bool early);
    // Bit k set: the k-th cycle from the end of the opcode's instruction is a write.
    uint8_t TrailingWrites[256];
    void Trap(uint8_t number); // the EMU instruction's action
    // I went from 1 to 0 with the IRQ line active: the run ends after this instruction (RTI) or after
    // the next one (CLI, PLP: the 6510 polled before the flag changed).
    void HoldForIrq(bool afterThis) {
        IrqPolled = true;
        const int32_t target = afterThis ? -1 : 0;
        if (RunBudget <= target) return;
        const int32_t cut = RunBudget - target;
        CutBudget(cut);
        SelfCut += cut;
    }
    bool IrqLineActive() const { return (*IrqLines[0] | *IrqLines[1]) != 0; }

    void InvalidateAddress(uint32_t address) {
        InvalidateOne((address - 2) & 0xFFFF);
        InvalidateOne((address - 1) & 0xFFFF);
        InvalidateOne(address & 0xFFFF);
    }
    void InvalidateAll();

    // Translation cache and slot execution (cpu/recompiler.h); null when the processor does not
    // live in low memory or no slot area could be had: everything is then interpreted.
    TRecompiler* Recompiler = nullptr;

  private:
    void InvalidateOne(uint32_t address) {
        // Stamps sit inside slots at unaligned addresses: copy through memcpy.
        auto* stamp = reinterpret_cast<uint8_t*>(uintptr_t(StampLocation[address]));
        uint32_t value;
        std::memcpy(&value, stamp, 4);
        value |= 0x80000000u;
        std::memcpy(stamp, &value, 4);
    }
    void WriteStack(uint32_t address, uint8_t value) {
        const TWriteEntry& e = CurrentWrite[address >> 8];
        if (e.Direct)
            e.Direct[address & 0xFF] = value;
        else
            e.Function(e.Object, address, value);
    }
    void InterruptEntry(uint16_t vector);
    int32_t ExecuteMonitored(int32_t budget);
    // $00/$01 through page 0's handler, the processor port's in every configuration.
    uint8_t ReadPort(uint32_t address) {
        const TReadEntry& e = CurrentRead[0];
        return e.Function(e.Object, address, 0);
    }
    void WritePort(uint32_t address, uint8_t value) {
        const TWriteEntry& e = CurrentWrite[0];
        e.Function(e.Object, address, value);
    }
};
