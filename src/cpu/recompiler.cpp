// Translation cache, gates and the execution loop of the recompiler (see recompiler.h).
#include "cpu/recompiler.h"

#include <climits>
#include <cstring>
#include <iterator>
#include <sys/mman.h>
#include <unistd.h>

#include "cpu/cpu.h"
#include "cpu/memory_resolve.h"
#include "support/low_memory.h"
#include "support/x64_emitter.h"

using namespace x64;

namespace {

constexpr size_t kStubSize = 4096; // the last 16 bytes hold the stub of addresses without a slot

uint32_t Low(const void* p) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

} // namespace

TRecompiler* TRecompiler::Create(TCPU& cpu) {
    if (!IsLowAddress(&cpu, sizeof cpu)) return nullptr;
    // Pages of the area are touched as slots are first written (see MaterializeSlot): a program
    // uses a few regions of the 16 MiB, and start-up pays for none of it.
    auto* area = static_cast<uint8_t*>(LowAllocExec(kAreaSize));
    auto* stubs = static_cast<uint8_t*>(LowAllocExec(kStubSize));
    TRecompiler* r = area && stubs ? LowNew<TRecompiler>(cpu, area, stubs) : nullptr;
    if (!r) {
        if (area) LowFreeExec(area, kAreaSize);
        if (stubs) LowFreeExec(stubs, kStubSize);
    }
    return r;
}

void TRecompiler::Destroy(TRecompiler* r) {
    LowDelete(r);
}

TRecompiler::TRecompiler(TCPU& cpu, uint8_t* area, uint8_t* stubs) : Cpu(cpu), Area(area), Stubs(stubs) {
    for (uint32_t v = 0; v < 256; v++) {
        PToFlags[v] =
            uint8_t((v & 0x01) | ((v & 0x02) << 5) | ((v & 0x04) >> 1) | ((v & 0x40) >> 2) | (v & 0x80));
        FlagsToP[v] = uint8_t((v & 0x01) | ((v & 0x10) << 2) | ((v & 0x40) >> 5) | (v & 0x80));
        NZFlags[v] = uint8_t((v & 0x80) | (v == 0 ? 0x40 : 0));
        AFlags[v] = uint32_t(NZFlags[v]) << 8 | v;
        BitFlags[v] = uint8_t((v & 0x80) | (v & 0x40) >> 2);
    }
    for (uint32_t op = 0; op < 256; op++)
        OperandMask[op] = OpcodeTable[op].Length == 3 ? 0xFFFF : OpcodeTable[op].Length == 2 ? 0xFF : 0;
    BuildStubs();
    // No slot is written yet: a dynamic jump to an address without one returns to the loop (ESI
    // holds the target), and writes mark the processor's own stamp cells until a slot exists.
    for (uint32_t a = 0; a < 65536; a++) {
        Fill[a] = 0;
        Signatures[a] = kNoSignature;
        DependsOnConfiguration[a] = 0;
        OperandKeys[a] = kNoOperandKey;
        Entry[a] = reinterpret_cast<uintptr_t>(NoSlotStub());
        Cpu.StampLocation[a] = Low(&Cpu.Stamps[a]);
    }
}

// The first write of a slot: a fresh slot in its place (stale, so the loop translates before it
// runs), the dynamic jumps' entry and the stamp that writes mark moved into it. Static jumps of
// translated code reach only written slots: the emitter writes their targets first. Kept out of
// line: it is rare, and inlined it moved the execution loop's code enough to cost 2-3% on loads.
[[gnu::noinline]] void TRecompiler::MaterializeSlot(uint32_t address) {
    address &= 0xFFFF;
    if (Fill[address] != 0) return;
    WriteFreshSlot(address, ~Cpu.CurrentStamp | 0x88000000u);
    Entry[address] = reinterpret_cast<uintptr_t>(Area + address * kSlotSize);
    Cpu.StampLocation[address] = Low(Area + address * kSlotSize + kStampOffset);
}

TRecompiler::~TRecompiler() {
    // The processor keeps its own stamp cells once the slots are gone.
    for (uint32_t a = 0; a < 65536; a++)
        Cpu.StampLocation[a] = Low(&Cpu.Stamps[a]);
    LowFreeExec(Area, kAreaSize);
    LowFreeExec(Stubs, kStubSize);
}

// A slot without a translation returns at once with ESI at its address; the compare in front only
// carries the stamp at its fixed place. The code is emitted once and copied with its two fields set.
void TRecompiler::WriteFreshSlot(uint32_t address, uint32_t stamp) {
    struct TFreshSlot {
        uint8_t Code[16];
        uint32_t Size, AddressAt;
    };
    static const TFreshSlot kFresh = [] {
        TFreshSlot f{};
        Emitter e(f.Code, sizeof f.Code);
        e.cmp_imm32(EBP, 0);
        e.mov(ESI, 0u);
        f.AddressAt = uint32_t(e.LastImmAt());
        e.ret();
        f.Size = uint32_t(e.Size());
        return f;
    }();
    uint8_t* s = Area + address * kSlotSize;
    std::memcpy(s, kFresh.Code, kFresh.Size);
    std::memcpy(s + kStampOffset, &stamp, 4);
    std::memcpy(s + kFresh.AddressAt, &address, 4);
    Fill[address] = int32_t(kFresh.Size);
}

// ---------------------------------------------------------------- entry stub and call gates

uint8_t* TRecompiler::NoSlotStub() const {
    return Stubs + kStubSize - 16;
}

void TRecompiler::BuildStubs() {
    Emitter e(Stubs, kStubSize - 16);
    // RBX, RBP and R13 are the callee-saved registers slots use. Three pushes after the return
    // address leave RSP 16-aligned at the call of the slot, so inside slots RSP + 8 is aligned
    // and a gate that pushes four registers calls C++ with an aligned stack.
    static constexpr R64 kSaved[] = {RBX, RBP, R13Q};

    // Entry (slot address, budget) -> budget: loads the convention from the processor's fields,
    // calls the slot and stores back. InterpretNext is 0 here: the loop clears it when it acts on it.
    // P is converted to AH through the table only when it changed since the last exit; otherwise
    // the flags kept at that exit serve, which keeps two dependent table loads out of the chain
    // that runs from one burst of translated code to the next.
    while (e.Size() % 16)
        e.int3();
    EntryStub = reinterpret_cast<int32_t (*)(uintptr_t, int32_t)>(Stubs + e.Size());
    Label convert = e.NewLabel(), loaded = e.NewLabel();
    for (R64 r : kSaved)
        e.push(r);
    e.mov(RDX, RDI);
    e.mov(EDI, ESI);
    e.movzx(EAX, byte_ptr(abs32(&Cpu.A)));
    e.movzx(ECX, byte_ptr(abs32(&Cpu.P)));
    e.cmp(CL, byte_ptr(abs32(&ExitP)));
    e.jcc(NZ, convert);
    e.mov(AH, byte_ptr(abs32(&ExitFlags)));
    e.Bind(loaded);
    e.and_(CL, 0x3C);
    e.mov(byte_ptr(abs32(&Cpu.SavedFlags)), CL);
    e.movzx(EBX, byte_ptr(abs32(&Cpu.X)));
    e.movzx(ECX, byte_ptr(abs32(&Cpu.Y)));
    e.movzx(ESI, word_ptr(abs32(&Cpu.PC)));
    e.mov(EBP, dword_ptr(abs32(&Cpu.CurrentStamp)));
    e.call(RDX);
    e.mov(byte_ptr(abs32(&Cpu.A)), AL);
    e.mov(byte_ptr(abs32(&ExitFlags)), AH);
    e.movzx(EDX, AH);
    e.mov(DL, byte_ptr(mem(RDX, int32_t(Low(FlagsToP)))));
    e.or_(DL, byte_ptr(abs32(&Cpu.SavedFlags)));
    e.mov(byte_ptr(abs32(&Cpu.P)), DL);
    e.mov(byte_ptr(abs32(&ExitP)), DL);
    e.mov(byte_ptr(abs32(&Cpu.X)), BL);
    e.mov(byte_ptr(abs32(&Cpu.Y)), CL);
    e.mov(word_ptr(abs32(&Cpu.PC)), SI);
    e.mov(EAX, EDI);
    for (int i = int(std::size(kSaved)) - 1; i >= 0; i--)
        e.pop(kSaved[i]);
    e.ret();
    e.Bind(convert); // P changed outside translated code
    e.mov(AH, byte_ptr(mem(RCX, int32_t(Low(PToFlags)))));
    e.jmp(loaded);

    // Gates: keep RAX (A, flags), RCX (Y), RSI (PC), RDI (budget); RBX, RBP and R12-R15 are kept by
    // the callee. Slots never push, so the four pushes leave RSP aligned for the call.
    // The budget of a byte access passes through the processor's RunBudget, where a handler may cut it.
    struct GateSpec {
        TMemoryOperationIndex Operation;
        const R8* Value; // write gates: the register that holds the byte written
    };
    static constexpr R8 kAL = AL, kBL = BL, kCL = CL, kBH = BH;
    const GateSpec specs[GateCount] = {
        {MemReadByte, nullptr}, {MemWriteByte, &kAL},
        {MemWriteByte, &kBL},   {MemWriteByte, &kCL},
        {MemWriteByte, &kBH},   {MemReadWordZeroPage, nullptr},
        {MemReadWord, nullptr}, {MemReadWordPageWrap, nullptr},
        {MemPush, nullptr},     {MemPushWord, nullptr},
        {MemPop, nullptr},      {MemPopWord, nullptr},
    };
    for (uint32_t g = 0; g < GateCount; g++) {
        while (e.Size() % 16)
            e.int3();
        Gates[g] = Stubs + e.Size();
        e.push(RAX);
        e.push(RCX);
        e.push(RSI);
        e.push(RDI);
        // Byte reads and writes reach the chips: their handlers see the budget and may cut it.
        const bool chipAccess = specs[g].Operation == MemReadByte || specs[g].Operation == MemWriteByte;
        if (chipAccess) e.mov(dword_ptr(abs32(&Cpu.RunBudget)), EDI);
        e.mov(EDI, Low(&Cpu));
        e.mov(ESI, EDX);
        if (specs[g].Value) e.movzx(EDX, *specs[g].Value);
        e.mov(RAX, reinterpret_cast<uintptr_t>(Cpu.MemoryOperations[specs[g].Operation].Function));
        e.call(RAX);
        e.mov(EDX, EAX);
        e.pop(RDI);
        e.pop(RSI);
        e.pop(RCX);
        e.pop(RAX);
        if (chipAccess) e.mov(EDI, dword_ptr(abs32(&Cpu.RunBudget)));
        if (specs[g].Value) e.mov(EBP, dword_ptr(abs32(&Cpu.CurrentStamp)));
        e.ret();
    }
    // Where dynamic jumps to an address without a slot go: back to the loop, ESI at the target.
    Emitter last(NoSlotStub(), 16);
    last.ret();
}

// ---------------------------------------------------------------- execution loop

const TRecompiler::TPageRow& TRecompiler::BuildPageRow() {
    const uint32_t key = Cpu.Configuration & 0x1F;
    TPageRow& row = PageRows[key];
    if (!PageRowBuilt[key]) {
        for (uint32_t page = 0; page < 257; page++) {
            // Pages of RAM or a ROM copy (not the open bus, which reads one byte for all addresses).
            const bool stored = page != 0 && page < 256;
            bool fixed = false;
            const uint8_t* read = stored ? ResolveReadRange(Cpu, page << 8, 256, &fixed) : nullptr;
            row.Read[page] = fixed ? nullptr : read;
            row.Write[page] = stored ? ResolveWriteRange(Cpu, page << 8, 256) : nullptr;
            row.ReadCode[page] =
                row.Read[page] ? reinterpret_cast<uintptr_t>(row.Read[page]) - (page << 8) : 0;
            row.WriteCode[page] =
                row.Write[page] ? reinterpret_cast<uintptr_t>(row.Write[page]) - (page << 8) : 0;
        }
        PageRowBuilt[key] = true;
    }
    PagesConfiguration = Cpu.Configuration;
    Pages = &row;
    return row;
}

// The slow way: a code page without host bytes (I/O, the port), or an instruction that may run
// past its page.
uint32_t TRecompiler::ReadSignatureSlow(uint32_t address, uint8_t* opcode) const {
    const uint8_t op = Cpu.ReadByte(address);
    *opcode = op;
    switch (OpcodeTable[op].Length) {
    case 2: return uint32_t(op) << 16 | Cpu.ReadByte((address + 1) & 0xFFFF);
    case 3:
        return uint32_t(op) << 16 | Cpu.ReadByte((address + 1) & 0xFFFF) |
               uint32_t(Cpu.ReadByte((address + 2) & 0xFFFF)) << 8;
    default: return uint32_t(op) << 16;
    }
}

int32_t TRecompiler::Execute(int32_t budget) {
    TCPU& c = Cpu;
    while (budget >= 0 && c.Halted == 0) {
        const uint32_t pc = c.PC;
        uint8_t op;
        const uint32_t signature = ReadSignature(pc, &op);
        if (signature != Signatures[pc] || SlotStamp(pc) != c.CurrentStamp) [[unlikely]] {
            // A block that ends right here (RTS, RTI, JMP, a jam) was just made valid: return, and
            // the next run finds it ready.
            if (TranslateFrom(pc) == pc) break;
        }
        if (RunsInInterpreter(op)) [[unlikely]] {
            if (c.BreakAt(pc)) break;
            budget = c.Interpret(budget);
            continue;
        }
        budget = EntryStub(reinterpret_cast<uintptr_t>(Area + pc * kSlotSize), budget);
        if (c.InterpretNext) [[unlikely]] {
            c.InterpretNext = 0;
            // A slot of a breakpoint's address is an interpret stub: the monitor decides there.
            if (c.BreakAt(c.PC)) break;
            budget = c.Interpret(budget);
        }
    }
    return budget;
}

// ---------------------------------------------------------------- translation

uint32_t TRecompiler::TranslateFrom(uint32_t address) {
    // The work limit is shared by the whole call, recursion included.
    if (Depth++ == 0) Budget = kTranslationBudget;
    while (address <= 0xFFFF && Budget > 0) {
        Budget--;
        uint8_t op;
        const uint32_t signature = ReadSignature(address, &op);
        // A slot never written has no stamp to read (and its page is best first touched by a write,
        // which gives it a huge page rather than the zero page).
        const uint32_t stamp = Fill[address] ? SlotStamp(address) : ~Cpu.CurrentStamp;
        const uint32_t before = Signatures[address];
        if (signature != before || (DependsOnConfiguration[address] && stamp != Cpu.CurrentStamp)) {
            Signatures[address] = signature;
            if (OperandKeys[address] == Cpu.CurrentStamp &&
                OperandConfiguration[address] == Cpu.Configuration && before >> 16 == op) {
                // Reads its operand at run time: writes to the operand marked the stamp to no effect.
                std::memcpy(Area + address * kSlotSize + kStampOffset, &Cpu.CurrentStamp, 4);
            } else {
                if (before >> 16 != op)
                    OperandChanges[address] = 0;
                else if (signature != before && OperandChanges[address] < 255)
                    OperandChanges[address]++;
                TranslateInstruction(op, address);
            }
        } else if (stamp == Cpu.CurrentStamp) {
            break; // translated from here on
        } else {
            // Same bytes, no host pointers of another configuration: the old code is valid again.
            std::memcpy(Area + address * kSlotSize + kStampOffset, &Cpu.CurrentStamp, 4);
        }

        const TOpcodeInfo& info = OpcodeTable[op];
        const uint32_t next = address + info.Length;
        if (info.Flow == TFlow::Branch) TranslateFrom((next + uint32_t(int8_t(signature & 0xFF))) & 0xFFFF);
        if (info.Flow == TFlow::Call || (info.Flow == TFlow::Jump && info.Mode == TAddressMode::Absolute))
            TranslateFrom(signature & 0xFFFF);
        // Past a jump, a return, an interrupt or a jam the next bytes need not be code.
        if (info.Flow != TFlow::None && info.Flow != TFlow::Branch && info.Flow != TFlow::Call) break;
        address = next;
    }
    Depth--;
    return address;
}

// A translation depends on the instruction's bytes and address, the stamp written into it, the
// memory configuration (host pointers, handler choices) and the interpret list; the memo keys the
// first four and is emptied when the list changes. So code that comes back to a slot, such as an
// operand that self-modifying code cycles through, is copied instead of emitted again.
void TRecompiler::TranslateInstruction(uint8_t opcode, uint32_t address) {
    address &= 0xFFFF;
    MaterializeSlot(address);
    TranslationCount++;
    uint8_t op;
    const uint32_t signature = ReadSignature(address, &op);
    const uint32_t hash = (address * 0x9E3779B1u ^ signature * 0x85EBCA77u) >> (32 - kMemoBits);
    // Valid bit, address, signature, stamp (0-255) and configuration (11 bits) in one word.
    const uint64_t key = uint64_t(1) << 63 | uint64_t(address) << 43 | uint64_t(signature & 0xFFFFFF) << 19 |
                         uint64_t(Cpu.CurrentStamp & 0xFF) << 11 | (Cpu.Configuration & 0x7FF);
    OperandKeys[address] = kNoOperandKey;
    const bool keyed = op == opcode && !Breakpoint(address);
    if (keyed && OperandChanges[address] >= RuntimeOperandAfter) {
        if (const uint8_t* code = RuntimeOperandCode(opcode, address)) {
            RuntimeOperandAt = code + 1;
            const bool emitted = EmitInstruction(opcode, address);
            RuntimeOperandAt = nullptr;
            if (emitted) {
                DependsOnConfiguration[address] = 1; // the host bytes of the code are this configuration's
                OperandKeys[address] = Cpu.CurrentStamp;
                OperandConfiguration[address] = uint16_t(Cpu.Configuration);
            }
            return;
        }
    }
    if (keyed && PatchOperand(opcode, address, signature)) return;
    if (keyed && MemoKeys[hash] == key) {
        const uint32_t fill = MemoFill[hash];
        CopyChanged(Area + address * kSlotSize, MemoCode[hash], fill);
        Fill[address] = int32_t(fill);
        DependsOnConfiguration[address] = MemoDepends[hash];
        Patch[address] = MemoPatch[hash];
        CurrentSlotAddress = uint16_t(address);
        MemoCount++;
        return;
    }
    EmitInstruction(opcode, address);
    if (keyed && Fill[address] <= int32_t(kMemoCode)) {
        MemoKeys[hash] = key;
        MemoFill[hash] = uint8_t(Fill[address]);
        MemoDepends[hash] = DependsOnConfiguration[address];
        MemoPatch[hash] = Patch[address];
        std::memcpy(MemoCode[hash], Area + address * kSlotSize, size_t(Fill[address]));
    }
}

// A slot of an instruction that only reads its zero-page or absolute operand through a host pointer
// (Patch) takes nothing else from the operand: when only the operand changed and the new one has a
// host pointer too, the slot is the emitter's code for it once the pointer and the stamp are
// replaced. Self-modifying code that steps an operand (BASIC's CHRGET) retranslates this way.
bool TRecompiler::PatchOperand(uint8_t opcode, uint32_t address, uint32_t signature) {
    const uint32_t patch = Patch[address];
    if (patch == 0 || (patch & 0xFF) != opcode || (patch >> 8 & 0x7FF) != Cpu.Configuration) return false;
    uint8_t* slot = Area + address * kSlotSize;
    uint32_t stamp;
    std::memcpy(&stamp, slot + kStampOffset, 4);
    if ((stamp & 0xFFFFFF) != Cpu.CurrentStamp) return false; // made under another key
    const uint8_t* p =
        ResolveRead(Cpu, OpcodeTable[opcode].Length == 2 ? signature & 0xFF : signature & 0xFFFF);
    if (!p) return false;
    const uint32_t pointer = uint32_t(reinterpret_cast<uintptr_t>(p));
    std::memcpy(slot + (patch >> 19 & 0xFF), &pointer, 4);
    std::memcpy(slot + kStampOffset, &Cpu.CurrentStamp, 4);
    CurrentSlotAddress = uint16_t(address);
    MemoCount++;
    return true;
}

// Loads, compares, arithmetic and stores of the absolute and zero-page modes, indexed or not, and
// JMP and JSR to an absolute address, whose bytes lie in one page of RAM or ROM of the current
// configuration.
const uint8_t* TRecompiler::RuntimeOperandCode(uint8_t opcode, uint32_t address) {
    const TOpcodeInfo& info = OpcodeTable[opcode];
    if (RunsInInterpreter(opcode)) return nullptr;
    switch (info.Mode) {
    case TAddressMode::ZeroPage:
    case TAddressMode::ZeroPageX:
    case TAddressMode::ZeroPageY:
    case TAddressMode::Absolute:
    case TAddressMode::AbsoluteX:
    case TAddressMode::AbsoluteY: break;
    default: return nullptr;
    }
    switch (info.Operation) {
    case TOperation::Ora:
    case TOperation::And:
    case TOperation::Eor:
    case TOperation::Lda:
    case TOperation::Ldx:
    case TOperation::Ldy:
    case TOperation::Lax:
    case TOperation::Adc:
    case TOperation::Sbc:
    case TOperation::Cmp:
    case TOperation::Cpx:
    case TOperation::Cpy:
    case TOperation::Bit:
    case TOperation::Sta:
    case TOperation::Stx:
    case TOperation::Sty:
    case TOperation::Jmp:
    case TOperation::Jsr: break;
    default: return nullptr;
    }
    const uint8_t* page = address >= 0x100 ? CodePages()[address >> 8] : address >= 2 ? Cpu.Ram : nullptr;
    if (!page || (address & 0xFF) + info.Length > 0x100) return nullptr;
    return page + (address & 0xFF);
}

void TRecompiler::DropRuntimeOperands() {
    for (uint32_t a = 0; a < 65536; a++) {
        if (OperandKeys[a] == kNoOperandKey) continue;
        OperandKeys[a] = kNoOperandKey;
        Area[a * kSlotSize + kStampOffset + 3] |= 0x80;
    }
}

// Stores into code that ran a moment ago are dear (the processor drops what it decoded from the
// line), and a retranslation usually differs from the slot's old code in a few bytes only (an
// operand, the stamp): only the 8-byte words that differ are written.
void TRecompiler::CopyChanged(uint8_t* slot, const uint8_t* code, uint32_t fill) {
    uint32_t i = 0;
    for (; i + 8 <= fill; i += 8) {
        uint64_t want, have;
        std::memcpy(&want, code + i, 8);
        std::memcpy(&have, slot + i, 8);
        if (want != have) std::memcpy(slot + i, &want, 8);
    }
    for (; i < fill; i++)
        if (slot[i] != code[i]) slot[i] = code[i];
}

void TRecompiler::ForgetMemo() {
    for (uint64_t& k : MemoKeys)
        k = 0;
    for (uint32_t& p : Patch)
        p = 0;
    DropRuntimeOperands(); // their bodies may be of opcodes now interpreted
}

bool TRecompiler::EmitInstruction(uint8_t opcode, uint32_t address) {
    CurrentSlotAddress = uint16_t(address);
    PatchOffset = 0;
    DependsOnConfiguration[address] = 0;
    uint8_t* slot = Area + address * kSlotSize;
    Emitter& e = Writer;
    e.Reset(slot, kSlotSize, reinterpret_cast<uintptr_t>(slot));
    bool ok = false;
    if (!InterpretList[opcode] && OpcodeTable[opcode].Translated && !Breakpoint(address)) {
        // Prologue: stamp check with the stamp at its fixed offset, budget check. Both exits leave
        // with ESI at this instruction, so the loop resumes here.
        Label exit = e.NewLabel();
        e.cmp_imm32(EBP, Cpu.CurrentStamp); // the stamp lies at kStampOffset
        if (RuntimeOperandAt) {
            // Writes to the operand mark the stamp to no effect: the key and the opcode byte decide.
            e.cmp(EBP, dword_ptr(abs32(&OperandKeys[address])));
            e.jcc(NZ, exit);
            e.cmp(byte_ptr(abs32(RuntimeOperandAt - 1)), int32_t(opcode));
        }
        e.jcc(NZ, exit);
        e.test(EDI, EDI);
        e.jcc(TCond::S, exit);
        ok = EmitBody(e, opcode, address, exit) && e.Ok();
        // A body the encoder refused, or one that did not fit: a fault of the emitter, counted so
        // tests see it; the instruction still runs, interpreted.
        if (!ok) ++EmitFailureCount;
    }
    Patch[address] = ok && PatchOffset
                         ? 1u << 31 | uint32_t(PatchOffset) << 19 | (Cpu.Configuration & 0x7FF) << 8 | opcode
                         : 0;
    if (!ok) { // interpreted, or (never expected) a body that did not fit
        e.Reset(slot, kSlotSize, reinterpret_cast<uintptr_t>(slot));
        DependsOnConfiguration[address] = 0;
        WriteInterpretStub(e);
    }
    Fill[address] = int32_t(e.Size());
    return ok;
}

// The interpret stub: a compare that carries the stamp (and has no effect), then the request.
void TRecompiler::WriteInterpretStub(Emitter& e) {
    e.cmp_imm32(EBP, Cpu.CurrentStamp);
    e.mov(ESI, CurrentSlotAddress);
    e.mov(dword_ptr(abs32(&Cpu.InterpretNext)), 1);
    e.ret();
}

void TRecompiler::RetranslateAt(uint32_t address) {
    address &= 0xFFFF;
    Signatures[address] = kNoSignature;
    Patch[address] = 0;
    OperandKeys[address] = kNoOperandKey;
    uint32_t stamp;
    std::memcpy(&stamp, Area + address * kSlotSize + kStampOffset, 4);
    stamp |= 0x80000000u;
    std::memcpy(Area + address * kSlotSize + kStampOffset, &stamp, 4);
}

void TRecompiler::ForgetPageRows() {
    for (bool& built : PageRowBuilt)
        built = false;
    PagesConfiguration = ~0u;
    Pages = nullptr;
}

void TRecompiler::ForgetAll() {
    for (uint32_t a = 0; a < 65536; a++) {
        Signatures[a] = kNoSignature;
        DependsOnConfiguration[a] = 1;
        Patch[a] = 0;
    }
    DropRuntimeOperands();
}
