// TMonitor: the machine-language monitor's core, below every front end (the text monitor in the
// terminal, the remote monitor on a TCP port). It holds checkpoints, runs and steps the processor,
// reads and writes registers and memory, disassembles, assembles single lines and keeps labels.
//
// Checkpoints are VICE's: an address range with the operations that trigger it (execute, load,
// store), a stop or only a count (trace), an ignore count, a condition and a temporary flag that
// deletes it at its first stop. They cost nothing while none is set:
//   execution   the processor's BreakFlags mark the addresses; the recompiler makes the slot of a
//               marked address an interpret stub, so translated code runs on at full speed and the
//               execution loop asks the monitor (StopBefore) only there.
//   load/store  the handler entries of the watched pages, in every memory configuration's row, are
//               wrapped by entries that note the access and call the original. While a watchpoint
//               is set the processor steps (every instruction interpreted, the monitor asked
//               before each), so that the stop comes right after the accessing instruction and
//               names it. Zero-page addressing modes reach $02-$FF without a handler: for them
//               the monitor works out the instruction's zero-page accesses before it runs.
// A stop leaves the processor Stopped: the machine's RunLine returns without running it, and the
// line goes on when the monitor resumes. Resuming at an execution breakpoint runs its instruction.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "monitor/label_file.h"

class TC64Core;

// Which memory a monitor access sees.
enum class TMemorySpace : uint8_t {
    Cpu, // what the processor sees in the current configuration
    Ram, // the 64 KiB of RAM
    Rom, // the ROM images at $A000, $D000 and $E000, RAM elsewhere
    IO,  // the I/O chips at $D000-$DFFF, the processor's view elsewhere
};

// Operations of a checkpoint (VICE's values).
enum : uint8_t {
    CheckLoad = 0x01,
    CheckStore = 0x02,
    CheckExec = 0x04,
};

// A register of the processor as the monitor names it.
enum class TRegister : uint8_t { A, X, Y, PC, SP, FLAGS };

// A condition "left op right": each side a register, a constant or a memory byte (processor view).
struct TOperand {
    enum TKind : uint8_t { Constant, Register, Memory } Kind = Constant;
    TRegister Which = TRegister::A; // Register
    uint32_t Value = 0;             // the constant, or the memory address
};
enum class TCompare : uint8_t { Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual };
struct TCondition {
    TOperand Left, Right;
    TCompare Compare = TCompare::Equal;
};

struct TCheckpoint {
    uint32_t Number = 0;
    uint16_t Start = 0, End = 0; // inclusive
    uint8_t Operations = CheckExec;
    bool Stop = true; // false: count and report, do not stop
    bool Enabled = true;
    bool Temporary = false;
    uint32_t HitCount = 0;
    uint32_t IgnoreCount = 0;
    bool HasCondition = false;
    TCondition Condition;
};

// Why the processor last stopped.
struct TStopReport {
    enum TKind : uint8_t { None, Checkpoint, Step, Return } Kind = None;
    uint32_t Number = 0;        // its number (it may be gone: a temporary one)
    uint16_t Instruction = 0;   // the address of the instruction that hit it (execution: the PC)
    uint16_t AccessAddress = 0; // load/store: the address accessed
    uint8_t Operation = 0;      // CheckExec, CheckLoad or CheckStore
};

class TMonitor final : public TExecutionMonitor {
  public:
    explicit TMonitor(TC64Core& machine);
    ~TMonitor();
    TMonitor(const TMonitor&) = delete;
    TMonitor& operator=(const TMonitor&) = delete;

    TC64Core& Machine() { return C64Machine; }

    // --- Checkpoints ---
    // Returns the new checkpoint's number (counted from 1).
    uint32_t AddCheckpoint(uint16_t start, uint16_t end, uint8_t operations, bool stop = true,
                           bool temporary = false);
    bool DeleteCheckpoint(uint32_t number);
    void DeleteAllCheckpoints();
    bool EnableCheckpoint(uint32_t number, bool enabled);
    bool SetIgnoreCount(uint32_t number, uint32_t count);
    bool SetCondition(uint32_t number, const TCondition& condition);
    bool ClearCondition(uint32_t number);
    const TCheckpoint* FindCheckpoint(uint32_t number) const;
    const std::vector<TCheckpoint>& Checkpoints() const { return Items; }

    // --- Running ---
    bool Stopped() const { return Cpu.Stopped != 0; }
    // Stops the processor before its next instruction (the text monitor's entry, a client's request).
    void Stop();
    const TStopReport& LastStop() const { return Report; }
    // Runs on; an execution breakpoint at the PC lets its instruction run.
    void Resume();
    // Runs count instructions (an interrupt entry is no instruction), then stops. With overCalls a JSR
    // counts as one instruction together with the subroutine it calls.
    void Step(uint32_t count, bool overCalls);
    // Runs until an RTS or RTI returns from the current subroutine (or interrupt handler), then stops
    // after it.
    void StepOut();
    // Runs until the processor reaches address (a temporary execution breakpoint).
    void RunTo(uint16_t address);
    // Runs raster lines until the processor stops or maxLines lines are done; true when it stopped.
    bool RunUntilStopped(uint64_t maxLines);
    // The machine's reset; the checkpoints stay (and keep working).
    void ResetMachine();
    // Snapshots (snapshot/snapshot.h). A restore keeps the machine stopped or running as it was and
    // the checkpoints working. With onlySnapshots a save replaces no file but an earlier snapshot
    // (what a client of the remote protocol names).
    bool SaveSnapshot(const std::string& path, bool onlySnapshots, std::string& problem);
    bool LoadSnapshot(const std::string& path, std::string& problem, std::string& warning);

    // --- Registers ---
    uint16_t GetRegister(TRegister r) const;
    void SetRegister(TRegister r, uint16_t value);

    // --- Memory ---
    // Without sideEffects no chip sees the read (I/O registers read as they stand); with it, reads of
    // the processor's view and of I/O go through the handlers, as the processor's own do.
    uint8_t Read(TMemorySpace space, uint16_t address, bool sideEffects = false);
    void Write(TMemorySpace space, uint16_t address, uint8_t value);

    // --- Code ---
    // The listing line of the instruction at address in the processor's view (labels for its
    // address and operand); length receives the instruction's length.
    std::string Disassemble(uint16_t address, uint32_t* length = nullptr);
    // Assembles one instruction ("LDA #$01", the cross-assembler's syntax; labels may be named) into
    // the processor's view at address; returns its length, or 0 with the message in error.
    uint32_t Assemble(uint16_t address, const std::string& line, std::string& error);

    TLabelTable Labels;

  private:
    bool StopBefore(TCPU& cpu) override;
    void NoteAccess(uint16_t address, uint8_t operation);
    void NoteZeroPageAccesses(const TCPU& cpu, uint8_t opcode);
    bool Holds(TCheckpoint& c, uint16_t address, uint8_t operation);
    uint32_t Evaluate(const TOperand& o);
    void Refresh(); // BreakFlags, watch wrapping, stepping after a change of the checkpoints
    void WrapWatchedPages();
    void UnwrapWatchedPages();
    void FinishStop(TStopReport::TKind kind, uint32_t number, uint8_t operation, uint16_t access);
    uint8_t PeekIO(uint16_t address);
    TCheckpoint* Find(uint32_t number);

    struct TWatchedRead {
        TMonitor* Monitor;
        TReadEntry Original;
    };
    struct TWatchedWrite {
        TMonitor* Monitor;
        TWriteEntry Original;
    };
    static uint8_t WatchedRead(void* object, uint32_t address, uint32_t page);
    static void WatchedWrite(void* object, uint32_t address, uint8_t value);

    TC64Core& C64Machine;
    TCPU& Cpu;
    std::vector<TCheckpoint> Items;
    uint32_t NextNumber = 1;
    std::unique_ptr<std::array<uint8_t, 65536>> Flags; // the processor's BreakFlags
    bool WatchesActive = false;
    // Wrapped entries by row and page (restored from Original), and where they sit.
    std::vector<std::unique_ptr<TWatchedRead>> WrappedReads;
    std::vector<std::unique_ptr<TWatchedWrite>> WrappedWrites;
    std::vector<TReadEntry*> WrappedReadAt;
    std::vector<TWriteEntry*> WrappedWriteAt;
    bool Quiet = false; // the monitor's own accesses trigger nothing

    // Run state.
    TStopReport Report;
    int32_t PassOnce = -1;    // the address whose breakpoint is passed once after a resume
    uint16_t Instruction = 0; // the address of the instruction running (stepping)
    bool WatchHit = false;    // an access hit a watchpoint: stop after the instruction
    TStopReport PendingWatch;
    int64_t StepsLeft = -1; // instructions still to run; -1: no step in progress
    bool StepOver = false;
    int32_t OverReturn = -1;  // a JSR is being stepped over: the address it returns to
    uint8_t OverStack = 0;    // and S before it
    bool OutActive = false;   // stepping out
    bool OutReturned = false; // the returning instruction ran
    uint8_t OutStack = 0;
};
