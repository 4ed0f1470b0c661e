// TRecompiler: the dynamic recompiler of the 6510. Translation cache, code emission and the
// execution loop that runs translated code and falls back to the interpreter.
//
// Every 6510 address a owns a fixed 256-byte slot of x86-64 code at Area + a*256; a slot holds the
// translation of the one instruction that starts at a and ends with a jump to the slot of the next
// instruction, so translated code runs from slot to slot without returning. A slot is valid while
// the stamp inside it equals the current stamp (the processor port's configuration key): changing
// the port makes every translation stale at once, and a write makes the slots of the written
// address and the two below it stale by setting bit 31 of their stamps.
//
// Slot layout (the stamp always lies at offset 2, so invalidation needs no table lookup):
//   cmp ebp, stamp32      ; stale: return to the execution loop
//   jne exit
//   test edi, edi         ; budget used up: return
//   js exit
//   sub edi, cycles       ; pay before the work, as the interpreter does (branches: as taken)
//   ...body...            ; an indexed read that crosses a page pays its cycle here
//   jmp slot(next)        ; branches: jcc slot(target) before it, and the taken cycles given back
//   exit: mov esi, address; ret
// An instruction whose operand alone keeps being rewritten (BASIC's CHRGET steps the operand of its
// LDA, loaders the target of a JMP) gets, after kRuntimeOperandAfter such changes, a slot that reads
// the operand from its host bytes at run time. Writes to the operand still mark the stamp, but the
// first compare only carries it: the configuration key kept in OperandKeys and the opcode byte
// decide, and the execution loop clears the mark when it enters there.
//   cmp ebp, stamp32      ; flags unused
//   cmp ebp, [OperandKeys + address*4]
//   jne exit
//   cmp byte [opcode's host byte], opcode
//   jne exit
//   ...then as above, the effective address formed from the operand's host bytes...
// ESI (the 6510 PC) is set on the way out of translated code only: every exit of a slot loads its
// own address (or the next one, for a jam), and dynamic jumps compute it. A slot that holds no
// translation is "mov esi, address; ret"; an interpreted instruction's slot also sets
// InterpretNext. Either way the loop resumes at the slot's own address.
//
// Register convention inside translated code: AL = A, AH = flags in lahf layout (bit 0 C, 4 V,
// 6 Z, 7 N), BL = X and CL = Y (BH and CH are 0 between instructions, the upper halves always 0),
// ESI = PC (see above), EDI = signed cycle budget, EBP = current stamp. I, D, B and bit 5 stay in the
// processor's SavedFlags byte. EDX, R8 and R9 are a slot's scratch registers, lost in a gate's call;
// R13 keeps a read-modify-write's address across one (the entry stub saves it).
//
// Translated code reaches C++ only through call gates (one per memory operation, generated once):
// a gate keeps every convention register except EDX, takes the address or pushed value in EDX and
// returns the result in EDX. The write gates take the value from AL, BL, CL or BH and reload EBP from
// the current stamp afterwards, so a store to $00/$01 takes effect at the next instruction.
// EDI passes through TCPU::RunBudget during a byte access's call, where a handler may cut it.
//
// Everything translated code addresses lives below 2 GiB: the processor and the machine, this object
// (entry table, flag tables, register exchange) and the slot area.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "cpu/cpu.h"
#include "cpu/opcode_table.h"
#include "support/x64_emitter.h"

class TRecompiler {
  public:
    static constexpr uint32_t kSlotSize = 256;
    static constexpr uint32_t kAreaSize = 65536 * kSlotSize; // 16 MiB
    static constexpr uint32_t kStampOffset = 2;              // of the 32-bit stamp inside a slot
    static constexpr uint32_t kTranslationBudget = 64;       // instructions per TranslateFrom call
    static constexpr uint32_t kNoSignature = 0xFFFFFFFFu;
    // Operand-only changes of a slot after which its instruction reads the operand at run time.
    static constexpr uint8_t kRuntimeOperandAfter = 8;
    static constexpr uint32_t kNoOperandKey = 0xFFFFFFFFu;

    // Made in low memory; null when the slot area or the tables cannot be had (the processor then
    // interprets everything).
    static TRecompiler* Create(TCPU& cpu);
    static void Destroy(TRecompiler* r);

    // Runs the processor on a budget: translated code where possible, the interpreter where the
    // interpret list or a stale translation asks for it. Returns the budget left.
    int32_t Execute(int32_t budget);
    // Translates from address along the control flow (64 instructions per call, recursion included);
    // returns the address at which it stopped.
    uint32_t TranslateFrom(uint32_t address);
    // Writes the translation of one instruction into the slot of address.
    void TranslateInstruction(uint8_t opcode, uint32_t address);
    // The processor reset's part of invalidating everything: no slot keeps a signature.
    void ForgetAll();
    // A breakpoint set or cleared at address: its slot is made anew (an interpret stub while the
    // breakpoint stands, so that the execution loop asks the monitor there).
    void RetranslateAt(uint32_t address);
    // The host pages of each configuration are looked up again (the monitor's watchpoints changed
    // which pages must go through their handlers).
    void ForgetPageRows();
    // Empties the memo of recent translations and the record of patchable operands
    // (TranslateInstruction then emits every slot anew).
    void ForgetMemo();

    // The interpret list: opcodes always run by the interpreter.
    void ClearInterpretList();
    // Reads a list file (words: two-digit hex opcodes, "$xx", mnemonics, "ALL"); false when unreadable.
    bool LoadInterpretList(const std::string& path);
    void AddInterpretWords(std::string_view line);
    bool InInterpretList(uint8_t opcode) const { return InterpretList[opcode]; }

    // Inspection (tests, tools).
    const uint8_t* Slot(uint32_t address) const { return Area + (address & 0xFFFF) * kSlotSize; }
    int32_t SlotFill(uint32_t address) const { return Fill[address & 0xFFFF]; }
    uint32_t SlotSignature(uint32_t address) const { return Signatures[address & 0xFFFF]; }
    uint32_t SlotStamp(uint32_t address) const {
        uint32_t v;
        std::memcpy(&v, Slot(address) + kStampOffset, 4);
        return v;
    }
    // Tests: after how many operand-only changes a slot reads its operand at run time (0: at once).
    void SetRuntimeOperandAfter(uint8_t changes) { RuntimeOperandAfter = changes; }
    // The slot reads its operand from memory at run time (see the layout above).
    bool ReadsOperandAtRunTime(uint32_t address) const {
        return OperandKeys[address & 0xFFFF] != kNoOperandKey;
    }
    uint64_t Translations() const { return TranslationCount; }
    // Of Translations(): those copied from the memo or patched (PatchOperand) instead of emitted.
    uint64_t TranslationsFromMemo() const { return MemoCount; }
    // Translations whose body the encoder refused (or that did not fit) and that became the
    // interpret stub: always 0 unless the emitter has a fault.
    uint64_t EmitFailures() const { return EmitFailureCount; }

    TRecompiler(TCPU& cpu, uint8_t* area, uint8_t* stubs);
    ~TRecompiler();
    TRecompiler(const TRecompiler&) = delete;
    TRecompiler& operator=(const TRecompiler&) = delete;

  private:
    // Memory operations reachable from slots, in gate order.
    enum TGate : uint8_t {
        GateReadByte,
        GateWriteAL,
        GateWriteBL,
        GateWriteCL,
        GateWriteBH,
        GateReadWordZeroPage,
        GateReadWord,
        GateReadWordPageWrap,
        GatePush,
        GatePushWord,
        GatePop,
        GatePopWord,
        GateCount,
    };

    void BuildStubs();
    // Writes a fresh slot for address unless it has one (slots are written on first use).
    void MaterializeSlot(uint32_t address);
    // A lone ret at the end of the stubs: the dynamic jumps' entry of addresses without a slot.
    uint8_t* NoSlotStub() const;
    // (opcode << 16) | operand of the instruction at address, read in the current configuration.
    uint32_t ReadSignature(uint32_t address, uint8_t* opcode) {
        // Page 0 is RAM but for the port at $00/$01, so its row has no host page; code there (BASIC's
        // CHRGET) is read from RAM all the same.
        const uint8_t* page = address >= 0x100 ? CodePages()[address >> 8] : address >= 2 ? Cpu.Ram : nullptr;
        if (page && (address & 0xFF) <= 0xFC) [[likely]] { // all three bytes and one more in the page
            uint32_t word;
            std::memcpy(&word, page + (address & 0xFF), 4);
            const uint8_t op = uint8_t(word);
            *opcode = op;
            return uint32_t(op) << 16 | ((word >> 8) & OperandMask[op]);
        }
        return ReadSignatureSlow(address, opcode);
    }
    uint32_t ReadSignatureSlow(uint32_t address, uint8_t* opcode) const;
    bool Breakpoint(uint32_t address) const { return Cpu.BreakFlags && Cpu.BreakFlags[address & 0xFFFF]; }
    bool RunsInInterpreter(uint8_t opcode) const {
        return InterpretList[opcode] || !OpcodeTable[opcode].Translated;
    }
    // Host bytes of the 256-byte pages of the current configuration that a read (RAM or ROM) or a
    // write (RAM) reaches without a handler; null for page 0 (the port), I/O, open space and the
    // 257th page. The execution loop reads signatures through them, and indirect accesses in slots
    // look their page up at run time.
    struct TPageRow {
        const uint8_t* Read[257];
        uint8_t* Write[257];
        // The same for slots, less page * 256: the 16-bit address indexes them; 0 where null.
        uintptr_t ReadCode[257];
        uintptr_t WriteCode[257];
    };
    const TPageRow& PageRow() { return Cpu.Configuration == PagesConfiguration ? *Pages : BuildPageRow(); }
    const TPageRow& BuildPageRow();
    const uint8_t* const* CodePages() { return PageRow().Read; }
    void WriteFreshSlot(uint32_t address, uint32_t stamp);
    // TranslateInstruction without the memo; false when the slot became the interpret stub.
    bool EmitInstruction(uint8_t opcode, uint32_t address);
    static void CopyChanged(uint8_t* slot, const uint8_t* code, uint32_t fill);
    bool PatchOperand(uint8_t opcode, uint32_t address, uint32_t signature);
    // The host byte of the opcode at address when the instruction can read its operand at run time
    // (operation and mode fit, all of it in a page with host bytes); null otherwise.
    const uint8_t* RuntimeOperandCode(uint8_t opcode, uint32_t address);
    // Slots that read their operand at run time become ordinary stale slots.
    void DropRuntimeOperands();
    void WriteInterpretStub(x64::Emitter& e);
    // The body after the prologue, the exits and the slow paths; false when the opcode has no emitter.
    bool EmitBody(x64::Emitter& e, uint8_t opcode, uint32_t address, x64::Label exit);

    TCPU& Cpu;
    uint8_t* Area;  // 16 MiB of slots, read/write/execute
    uint8_t* Stubs; // exit, entry stub and gates
    int32_t (*EntryStub)(uintptr_t slot, int32_t budget) = nullptr;
    const uint8_t* Gates[GateCount] = {};
    x64::Emitter Writer{nullptr, 0}; // reused for every slot: no allocation per translation
    uint32_t Budget = 0;             // TranslateFrom's work limit
    int Depth = 0;                   // TranslateFrom's recursion depth
    uint64_t TranslationCount = 0;
    uint64_t MemoCount = 0;
    uint64_t EmitFailureCount = 0;

  public:
    // Fields that generated code reads and writes at fixed addresses.
    uint8_t PToFlags[256]; // P to AH: bit 0 -> 0, 1 -> 6, 2 -> 1, 6 -> 4, 7 -> 7
    uint8_t FlagsToP[256]; // AH to P: bit 0 -> 0, 4 -> 6, 6 -> 1, 7 -> 7
    uint8_t NZFlags[256];  // N and Z of a byte in AH's layout (bits 7 and 6)
    uint32_t AFlags[256];  // the byte in AL's place and its N and Z in AH's
    uint8_t BitFlags[256]; // bits 7 and 6 of a byte as BIT sets N and V, in AH's layout
    uint16_t CurrentSlotAddress = 0;
    // P as the last exit from translated code stored it, and AH at that exit (PToFlags[ExitP] but
    // for bit 1, the copy of I that nothing reads). Both 0 agree at the start.
    uint8_t ExitP = 0;
    uint8_t ExitFlags = 0;
    // Per address: the configuration key of a slot that reads its operand at run time, which its
    // prologue compares with EBP; kNoOperandKey for every other slot.
    uint32_t OperandKeys[65536];

  private:
    bool InterpretList[256] = {};
    TPageRow PageRows[32]; // by configuration bits 0-4
    bool PageRowBuilt[32] = {};
    const TPageRow* Pages = nullptr; // the row of PagesConfiguration
    uint32_t PagesConfiguration = ~0u;
    uint32_t OperandMask[256]; // of the three bytes after the opcode: $FFFF, $FF or 0 by length
    uint8_t DependsOnConfiguration[65536];
    uint32_t Signatures[65536];
    // Slots whose operand can be patched in (see PatchOperand): bit 31, the offset of the host
    // address in the slot (bits 19-26), the configuration (bits 8-18) and the opcode; 0 for none.
    uint32_t Patch[65536] = {};
    uint8_t PatchOffset = 0;          // set by the emitter of the slot being written
    int32_t Fill[65536];              // bytes of code in the slot; 0: never written (see MaterializeSlot)
    alignas(8) uint64_t Entry[65536]; // slot start per address: the table of dynamic jumps
    // Run-time operand slots: the configuration they were made under, and how often the operand
    // alone changed (saturating; cleared when the opcode changes). RuntimeOperandAt is the
    // emitter's: the host bytes of the operand of the slot being written, or null.
    uint16_t OperandConfiguration[65536] = {};
    uint8_t OperandChanges[65536] = {};
    const uint8_t* RuntimeOperandAt = nullptr;
    uint8_t RuntimeOperandAfter = kRuntimeOperandAfter;

    // Recent translations by address, signature, stamp and configuration (see TranslateInstruction).
    // The keys lie together, apart from the code, so that a lookup touches one small array.
    static constexpr uint32_t kMemoBits = 9;
    static constexpr uint32_t kMemoCode = 128; // longer slots are not remembered
    uint64_t MemoKeys[1u << kMemoBits] = {};   // 0: none
    uint8_t MemoFill[1u << kMemoBits] = {};
    uint8_t MemoDepends[1u << kMemoBits] = {};
    uint32_t MemoPatch[1u << kMemoBits] = {};
    alignas(16) uint8_t MemoCode[1u << kMemoBits][kMemoCode];

    friend class TSlotWriter;
};
