// Code emission: the body of one instruction's slot after the stamp and budget checks: the cycle
// charge, then the code of the instruction's family, chosen by the opcode table's operation
// (EmitterOf). Opcodes the table marks as not translated get no body: their slot asks the
// interpreter.
//
// Memory operands are reached in one of three ways, chosen at translation time:
//   - a host pointer fixed now (zero page, absolute: RAM, ROM copies, side-effect-free registers),
//   - an indexed host pointer when the 256-byte window of an indexed access lies inside one chip,
//   - a call gate into the processor's memory operations for everything else.
// Whenever a host pointer of the current configuration is used, the slot is marked as depending on
// the configuration, so a change of the port retranslates it instead of merely re-stamping it.
//
// Flags live in AH in lahf layout (bit 0 C, 4 V, 6 Z, 7 N); DH is the scratch byte of the idioms.
// Stores invalidate the slots of the written address and the two below it by setting bit 31 of their
// stamps (byte 3 of the stamp, at slot + kStampOffset + 3).
#include <cstring>

#include "cpu/cpu.h"
#include "cpu/memory_resolve.h"
#include "cpu/recompiler.h"
#include "support/x64_emitter.h"

using namespace x64;

namespace {

int32_t Disp(const void* p) {
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(p));
}

} // namespace

// Writes one instruction's body into a slot.
class TSlotWriter {
  public:
    TSlotWriter(TRecompiler& r, Emitter& e, uint8_t opcode, uint32_t address)
        : R(r), C(r.Cpu), E(e), Address(address), Opcode(opcode), Info(OpcodeTable[opcode]), Mode(Info.Mode) {
        if (Info.Length == 2) Operand = C.ReadByte((address + 1) & 0xFFFF);
        if (Info.Length == 3)
            Operand = C.ReadByte((address + 1) & 0xFFFF) | C.ReadByte((address + 2) & 0xFFFF) << 8;
        Next = (address + Info.Length) & 0xFFFF;
    }

    // Writes the body, the exit and the slow paths; false when the opcode has no family emitter.
    bool Emit(Label exit);

  private:
    // ---- building blocks
    const uint8_t* SlotOf(uint32_t a) const { return R.Area + (a & 0xFFFF) * TRecompiler::kSlotSize; }
    void Depends() { R.DependsOnConfiguration[Address] = 1; }
    // ESI needs no update on static control flow: every way out of a slot sets it.
    // A jump's target slot is written first, so translated code never enters an empty one.
    const uint8_t* TargetSlot(uint32_t a) {
        R.MaterializeSlot(a);
        return SlotOf(a);
    }
    void JumpNext() { E.jmp(TargetSlot(Next)); }
    void StaticJump(uint32_t target) { E.jmp(TargetSlot(target)); }
    uint32_t BranchTarget() const { return (Next + uint32_t(int8_t(Operand))) & 0xFFFF; }
    void DynamicJump() {
        E.and_(ESI, 0xFFFF);
        E.jmp(qword_ptr(mem_index(RSI, 8, R.Entry)));
    }
    void Call(TRecompiler::TGate g) { E.call(R.Gates[g]); }

    // A byte into dest; into all of EDX, zero-extended, while Wide asks for it (ReadWide).
    void Load(R8 dest, M8 src) {
        if (Wide && dest.Code == DL.Code && !dest.High)
            E.movzx(EDX, src);
        else
            E.mov(dest, src);
    }
    // The operand into EDX, zero-extended (the gates return it that way too).
    void ReadWide() {
        Wide = true;
        Read(DL);
        Wide = false;
    }
    // A = the byte in EDX, with N and Z: one table entry holds both, and the two operations on
    // all of EAX keep the loaded value out of the chain of A and the flags.
    void SetA() {
        E.and_(EAX, 0x3F00);
        E.or_(EAX, dword_ptr(mem_index(RDX, 4, R.AFlags)));
    }
    void SetAConstant(uint32_t value) {
        E.and_(EAX, 0x3F00);
        if (const uint32_t v = R.AFlags[value & 0xFF]) E.or_(EAX, int32_t(v));
    }
    // The flags of mask kept aside in R8D (in AH's place) while lahf replaces the others. R8D,
    // unlike DH, shares no register with the operand in DL.
    void KeepFlags(uint8_t mask) {
        E.mov(R8D, EAX);
        E.and_(R8D, int32_t(mask) << 8);
    }
    void TakeFlags(uint8_t mask) { // lahf's bits of mask, then the kept ones
        E.lahf();
        E.and_(AH, mask);
        E.or_(EAX, R8D);
    }
    // N and Z from the x86 flags of an or/and/xor on AL, C and V kept.
    template <class F>
    void NZFromAluFlags(F operation) {
        KeepFlags(0x3F);
        operation();
        TakeFlags(0xC0);
    }
    // N and Z of the register r, C and V kept. For A, lahf takes them from a test of AL: A and the
    // flags share RAX, and a table load indexed by AL would sit in that chain of dependences. For
    // the other registers a table gives both bits in AH's layout off that chain.
    void NZ(R8 r) {
        if (r.Code == AL.Code && !r.High) {
            NZFromAluFlags([&] { E.test(AL, AL); });
            return;
        }
        E.movzx(EDX, r);
        E.and_(AH, 0x3F);
        E.or_(AH, byte_ptr(mem(RDX, Disp(R.NZFlags))));
    }
    template <class F>
    void NZAfter(R8 r, F emit) {
        emit();
        NZ(r);
    }
    // Shift: C, N and Z from the shift, V kept.
    void ShiftFlags(TShift op, R8 r) {
        KeepFlags(0x3E);
        E.shift(op, r, 1);
        TakeFlags(0xC1);
    }
    // Rotate through the 6502 carry (sahf moves it into CF), then N and Z from the result.
    void RotateFlags(TShift op, R8 r) {
        E.mov(DH, AH);
        E.and_(DH, 0x3E);
        E.sahf();
        E.shift(op, r, 1);
        E.adc(DH, 0);
        E.test(r, r);
        E.lahf();
        E.and_(AH, 0xC0);
        E.or_(AH, DH);
    }
    // After adc/sbc (and cmc): C, N, Z from the x86 flags, V from OF.
    void ArithmeticFlags() {
        E.setcc(TCond::O, DH);
        E.lahf();
        E.and_(AH, 0xC1);
        E.shl(DH, 4);
        E.or_(AH, DH);
    }
    void Compare(R8 r) { // operand in DL; cmc turns the borrow into the 6502 carry
        KeepFlags(0x3E);
        E.cmp(r, DL);
        E.cmc();
        TakeFlags(0xC1);
    }
    void CompareImmediate(R8 r, uint32_t value) {
        KeepFlags(0x3E);
        E.cmp(r, int32_t(value));
        E.cmc();
        TakeFlags(0xC1);
    }

    // Sets bit 31 of a stamp through its top byte. A valid stamp is the configuration key (0-255),
    // so its top byte is 0 and a plain store of $80 sets exactly bit 31; on a stamp already stale
    // it may also clear bits 24-30, which mean nothing. A store, unlike an or, does not wait for
    // the previous store to the same stamp.
    void MarkStale(M8 topByte) { E.mov(topByte, 0x80); }
    // Invalidation of the three slots that may contain the byte at a constant address.
    void InvalidateConstant(uint32_t a) {
        for (uint32_t i = 0; i < 3; i++)
            MarkStale(byte_ptr(abs32(SlotOf(a - 2 + i) + TRecompiler::kStampOffset + 3)));
    }
    // The same for the address in EDX (2 to $FFFF); EDX and R8 are kept.
    void InvalidateEdx() {
        E.mov(R9D, EDX);
        E.shl(R9D, 8);
        const int32_t base = Disp(R.Area) + TRecompiler::kStampOffset + 3;
        MarkStale(byte_ptr(mem(R9Q, base - 512)));
        MarkStale(byte_ptr(mem(R9Q, base - 256)));
        MarkStale(byte_ptr(mem(R9Q, base)));
    }
    // R8 = the row's entry for the page of the run-time address in EDX (page bytes - page * 256, so
    // EDX indexes them); to `slow` when the page has no host bytes.
    void HostPage(const uintptr_t* row, Label slow) {
        E.mov(R8D, EDX);
        E.shr(R8D, 8);
        E.mov(R8Q, qword_ptr(mem_index(R8Q, 8, row)));
        E.test(R8Q, R8Q);
        E.jcc(TCond::E, slow);
    }
    // Reads or writes the byte at the run-time address in EDX: straight from the host page when
    // the configuration's page row has one, else through the gate in the slot's tail.
    // BH cannot be encoded together with R8 or R9 (a REX prefix turns it into DIL): it goes
    // through R9D and the whole of EBX.
    void PagedRead(R8 dest) {
        Label slow = E.NewLabel(), back = E.NewLabel();
        HostPage(R.PageRow().ReadCode, slow);
        if (dest.High) {
            E.movzx(R9D, byte_ptr(mem(R8Q, RDX, 1)));
            E.shl(R9D, 8);
            E.and_(EBX, int32_t(0xFFFF00FF));
            E.or_(EBX, R9D);
        } else {
            Load(dest, byte_ptr(mem(R8Q, RDX, 1)));
        }
        E.Bind(back);
        Tail(TTail::Read, slow, back, dest);
        Depends();
    }
    void PagedWrite(R8 src) {
        Label slow = E.NewLabel(), back = E.NewLabel();
        HostPage(R.PageRow().WriteCode, slow);
        InvalidateEdx();
        if (src.High) {
            E.mov(R9D, EBX);
            E.shr(R9D, 8);
            E.mov(byte_ptr(mem(R8Q, RDX, 1)), R9B);
        } else {
            E.mov(byte_ptr(mem(R8Q, RDX, 1)), src);
        }
        E.Bind(back);
        Tail(TTail::Write, slow, back, src);
        Depends();
    }

    // Slow paths go after the slot's exit, so the fast path runs straight through.
    struct TTail {
        enum TKind : uint8_t { Read, Write } What;
        Label At, Back;
        R8 Reg;
    };
    void Tail(TTail::TKind what, Label at, Label back, R8 reg) {
        if (TailCount < kMaxTails)
            Tails[TailCount++] = {what, at, back, reg};
        else
            E.Reset(); // never: the slot becomes the interpret stub
    }

    void EmitTails() {
        for (int i = 0; i < TailCount; i++) {
            const TTail& t = Tails[i];
            E.Bind(t.At);
            if (t.What == TTail::Read)
                HandlerRead(t.Reg);
            else
                HandlerWrite(t.Reg);
            E.jmp(t.Back);
        }
    }

    R64 IndexRegister() const {
        return Mode == TAddressMode::AbsoluteY || Mode == TAddressMode::ZeroPageY ? RCX : RBX;
    }
    bool Computed() const {
        return Mode == TAddressMode::ZeroPageX || Mode == TAddressMode::ZeroPageY ||
               Mode == TAddressMode::AbsoluteX || Mode == TAddressMode::AbsoluteY ||
               Mode == TAddressMode::IndirectX || Mode == TAddressMode::IndirectY;
    }
    // EDX = effective address of the computed modes.
    void AddressToEdx();
    // EDX = effective address from the operand's host bytes, read at run time (zero-page and
    // absolute modes, indexed or not); an indexed read that crosses a page pays its cycle here.
    void RuntimeOperandToEdx();
    // Host window for an indexed access of the 256 bytes from Operand: the displacement that,
    // added to the index register, addresses the byte; false when the window leaves the chip.
    bool IndexedReadWindow(int32_t* disp, bool* fixed);
    bool IndexedWriteWindow(int32_t* disp);

    // Reads the operand into dest (AL, BL, CL, DL or BH). With addressInEdx, the computed modes
    // expect the effective address already in EDX.
    void Read(R8 dest, bool addressInEdx = false);
    // Writes src (AL, BL, CL or BH) to the operand; computed modes expect the address in EDX.
    void Write(R8 src);
    void HandlerRead(R8 dest) {
        Call(TRecompiler::GateReadByte);
        if (dest.Code != DL.Code || dest.High) E.mov(dest, DL);
    }
    void HandlerWrite(R8 src) {
        const TRecompiler::TGate g = src.High              ? TRecompiler::GateWriteBH
                                     : src.Code == AL.Code ? TRecompiler::GateWriteAL
                                     : src.Code == BL.Code ? TRecompiler::GateWriteBL
                                                           : TRecompiler::GateWriteCL;
        Call(g);
    }
    // Read, modify with op on BH, write back; BH cleared.
    template <class F>
    void ReadModifyWrite(F op) {
        if (Computed()) {
            AddressToEdx();
            E.mov(R13D, EDX);
            Read(BH, true);
            op();
            E.mov(EDX, R13D);
        } else {
            Read(BH);
            op();
        }
        Write(BH);
    }
    // STA/STX/STY abs,X and abs,Y into a RAM or colour RAM window: the index register addresses
    // the byte and the stamps directly. False when the shape does not apply.
    bool IndexedStore(R8 src) {
        int32_t disp;
        if ((Mode != TAddressMode::AbsoluteX && Mode != TAddressMode::AbsoluteY) || src.High ||
            !IndexedWriteWindow(&disp))
            return false;
        const R64 index = IndexRegister();
        E.mov(R9D, R32{index.Code});
        E.shl(R9D, 8);
        const int32_t stamps = Disp(R.Area) + int32_t(TRecompiler::kStampOffset + 3 + (Operand - 2) * 256);
        for (int32_t i = 0; i < 3; i++)
            MarkStale(byte_ptr(mem(R9Q, stamps + 256 * i)));
        E.mov(byte_ptr(mem(index, disp + int32_t(Operand))), src);
        Depends();
        return true;
    }
    // Read-modify-write of a zp or abs byte that reads and writes the same RAM: the byte in EDX
    // (zero-extended), op on DL with its flags, the store; no round trip through BH, which shares
    // RBX with X. False when the shape does not apply.
    template <class F>
    bool DirectReadModifyWrite(F op) {
        if (Mode != TAddressMode::ZeroPage && Mode != TAddressMode::Absolute) return false;
        uint8_t* p = ResolveWrite(C, Operand);
        if (!p || ResolveRead(C, Operand) != p) return false;
        E.movzx(EDX, byte_ptr(abs32(p)));
        op();
        InvalidateConstant(Operand);
        E.mov(byte_ptr(abs32(p)), DL);
        Depends();
        return true;
    }
    void PushFlags(); // P (with B and bit 5 set) onto the stack
    void PullFlags(); // the byte in DL becomes P

    // Stack operations. Page 1 is RAM in every configuration, so they work on RAM and the stamps
    // directly, with the invalidations of Push and PushWord; the gates serve if it ever is not.
    bool StackIsRam() const {
        bool fixed;
        const uint8_t* read = ResolveReadRange(C, 0x100, 256, &fixed);
        return read && read == ResolveWriteRange(C, 0x100, 256);
    }
    void StackInvalidate(int first, int last) { // stack addresses $100 + S + first .. last
        E.mov(R9D, R8D);
        E.shl(R9D, 8);
        for (int i = first; i <= last; i++)
            MarkStale(byte_ptr(mem(R9Q, Disp(R.Area) + 0x10000 + TRecompiler::kStampOffset + 3 + 256 * i)));
    }
    void Push(R8 value) { // value: AL or DL
        if (!StackIsRam()) {
            if (value.Code != DL.Code) E.movzx(EDX, value);
            return Call(TRecompiler::GatePush);
        }
        E.movzx(R8D, byte_ptr(abs32(&C.S)));
        E.mov(byte_ptr(mem(R8Q, Disp(C.Ram) + 0x100)), value);
        StackInvalidate(-2, 0);
        E.dec(R8B);
        E.mov(byte_ptr(abs32(&C.S)), R8B);
    }
    void PushWord(uint32_t value) {
        if (!StackIsRam()) {
            E.mov(EDX, value);
            return Call(TRecompiler::GatePushWord);
        }
        E.movzx(R8D, byte_ptr(abs32(&C.S)));
        E.mov(byte_ptr(mem(R8Q, Disp(C.Ram) + 0x100)), int32_t(value >> 8));
        E.lea(R9D, mem(R8Q, -1));
        E.movzx(R9D, R9B);
        E.mov(byte_ptr(mem(R9Q, Disp(C.Ram) + 0x100)), int32_t(value & 0xFF));
        StackInvalidate(-3, 0);
        E.sub(R8B, 2);
        E.mov(byte_ptr(abs32(&C.S)), R8B);
    }
    void Pop() { // into DL (EDX)
        if (!StackIsRam()) return Call(TRecompiler::GatePop);
        E.movzx(R8D, byte_ptr(abs32(&C.S)));
        E.inc(R8B);
        E.movzx(EDX, byte_ptr(mem(R8Q, Disp(C.Ram) + 0x100)));
        E.mov(byte_ptr(abs32(&C.S)), R8B);
    }
    void PopWord() { // into EDX
        if (!StackIsRam()) return Call(TRecompiler::GatePopWord);
        E.movzx(R8D, byte_ptr(abs32(&C.S)));
        E.inc(R8B);
        E.movzx(EDX, byte_ptr(mem(R8Q, Disp(C.Ram) + 0x100)));
        E.inc(R8B);
        E.movzx(R9D, byte_ptr(mem(R8Q, Disp(C.Ram) + 0x100)));
        E.shl(R9D, 8);
        E.or_(EDX, R9D);
        E.mov(byte_ptr(abs32(&C.S)), R8B);
    }

    // The cycle charge and one emitter per instruction family (dispatched through EmitterOf).
    using TFamilyEmitter = void (TSlotWriter::*)();
    static TFamilyEmitter EmitterOf(TOperation operation);
    void Charge();
    template <TAlu Op>
    void Logic();
    void Lda();
    template <R8 Reg>
    void LoadIndex();
    void Lax();
    template <R8 Reg>
    void Store();
    void Sax();
    template <bool Subtract>
    void Arithmetic();
    template <R8 Reg>
    void CompareRegister();
    void Dcp();
    void Bit();
    template <TShift Op>
    void ShiftFlagsOf(R8 r);
    template <TShift Op>
    void ShiftOrRotate();
    template <bool Increment>
    void IncDec();
    template <TShift Op, TAlu Combine>
    void ShiftCombine();
    template <R8 Reg, bool Increment>
    void StepIndex();
    template <R32 Dest>
    void TransferFromA();
    template <R8 Source>
    void TransferToA();
    void Tsx();
    void Txs();
    void Anc();
    void Asr();
    void Ane();
    template <TAlu Op, uint8_t Bits>
    void FlagInAh();
    template <TAlu Op, uint8_t Bits>
    void SavedFlag();
    void Branch();
    void JumpToOperand();
    void Jmp();
    void Jsr();
    void Rts();
    void Rti();
    void Brk();
    void Pha();
    void Php();
    void Pla();
    void Plp();
    void Nop();
    void Jam();

    TRecompiler& R;
    TCPU& C;
    Emitter& E;
    uint32_t Address;
    uint8_t Opcode;
    const TOpcodeInfo& Info;
    TAddressMode Mode;
    uint32_t Operand = 0;
    uint32_t Next = 0;
    bool Wide = false;      // Load zero-extends into EDX
    bool OnlyReads = false; // the family reads its operand and does nothing else with it
    // Non-null: the host bytes of the operand, which the slot reads at run time.
    const uint8_t* RuntimeOperand = R.RuntimeOperandAt;
    static constexpr int kMaxTails = 2;
    TTail Tails[kMaxTails];
    int TailCount = 0;
};

void TSlotWriter::AddressToEdx() {
    const R64 index = IndexRegister();
    switch (Mode) {
    case TAddressMode::ZeroPageX:
    case TAddressMode::ZeroPageY:
        E.lea(EDX, mem(index, int32_t(Operand)));
        E.movzx(EDX, DL);
        break;
    case TAddressMode::AbsoluteX:
    case TAddressMode::AbsoluteY:
        E.lea(EDX, mem(index, int32_t(Operand)));
        E.movzx(EDX, DX);
        break;
    case TAddressMode::IndirectX:
        E.lea(EDX, mem(RBX, int32_t(Operand)));
        E.movzx(EDX, DL);
        Call(TRecompiler::GateReadWordZeroPage);
        break;
    case TAddressMode::IndirectY:
        if (Operand >= 2 && Operand <= 0xFE) {
            // Page 0 is RAM in every configuration; only the port at $00/$01 needs the handler.
            E.movzx(EDX, word_ptr(abs32(&C.Ram[Operand])));
        } else {
            E.mov(EDX, Operand);
            Call(TRecompiler::GateReadWordZeroPage);
        }
        if (Info.PageCrossCost) { // the page-crossing cycle: a carry out of the pointer's low byte + Y
            E.mov(R9D, EDX);
            E.add(R9B, CL);
            E.sbb(EDI, 0);
        }
        E.add(EDX, ECX); // not masked: past $FFFF reaches page 256, which is page 0's handler
        break;
    default: break;
    }
}

void TSlotWriter::RuntimeOperandToEdx() {
    const bool absolute = Info.Length == 3;
    if (absolute)
        E.movzx(EDX, word_ptr(abs32(RuntimeOperand)));
    else
        E.movzx(EDX, byte_ptr(abs32(RuntimeOperand)));
    if (Mode == TAddressMode::ZeroPage || Mode == TAddressMode::Absolute) return;
    const R64 index = IndexRegister();
    if (Info.PageCrossCost) { // a carry out of the operand's low byte + the index
        E.mov(R9D, EDX);
        E.add(R9B, index.Code == RBX.Code ? BL : CL);
        E.sbb(EDI, 0);
    }
    E.add(EDX, R32{index.Code}); // BH and CH are 0 here
    if (absolute)
        E.movzx(EDX, DX);
    else
        E.movzx(EDX, DL);
}

bool TSlotWriter::IndexedReadWindow(int32_t* disp, bool* fixed) {
    // RAM, a ROM copy or the open bus under all 256 addresses the index can reach. I/O goes through
    // the handlers: the colour RAM's high nibble is the bus value's.
    const uint8_t* p = ResolveReadRange(C, Operand, 256, fixed);
    if (!p) return false;
    *disp = Disp(p);
    return true;
}

// The write window of abs,X / abs,Y (RAM): disp, added to the 6510 address, gives
// the host byte.
bool TSlotWriter::IndexedWriteWindow(int32_t* disp) {
    // Colour RAM stores take the bus value's high nibble: its handler does.
    const uint8_t* p = ResolveWriteRange(C, Operand, 256);
    if (!p) return false;
    *disp = Disp(p - Operand);
    return true;
}

void TSlotWriter::Read(R8 dest, bool addressInEdx) {
    if (RuntimeOperand) {
        RuntimeOperandToEdx();
        PagedRead(dest);
        return;
    }
    switch (Mode) {
    case TAddressMode::Immediate:
        if (Wide && dest.Code == DL.Code && !dest.High)
            E.mov(EDX, Operand);
        else
            E.mov(dest, int32_t(Operand));
        return;
    case TAddressMode::ZeroPage:
    case TAddressMode::Absolute:
        if (const uint8_t* p = ResolveRead(C, Operand)) {
            Load(dest, byte_ptr(abs32(p)));
            Depends();
            // The host address ends the instruction; in a family that only reads its operand it
            // is all the slot takes from the operand, so a new operand can be patched in.
            if (OnlyReads) R.PatchOffset = uint8_t(E.Size() - 4);
        } else {
            E.mov(EDX, Operand);
            HandlerRead(dest);
        }
        return;
    case TAddressMode::ZeroPageX:
    case TAddressMode::ZeroPageY:
        if (!addressInEdx) AddressToEdx();
        Load(dest, byte_ptr(mem(RDX, Disp(C.Ram))));
        Depends();
        return;
    case TAddressMode::AbsoluteX:
    case TAddressMode::AbsoluteY: {
        int32_t disp;
        bool fixed;
        if (IndexedReadWindow(&disp, &fixed)) {
            Load(dest, byte_ptr(fixed ? abs32(uint32_t(disp)) : mem(IndexRegister(), disp)));
            Depends();
            return;
        }
        if (!addressInEdx) AddressToEdx();
        HandlerRead(dest);
        return;
    }
    case TAddressMode::IndirectX:
    case TAddressMode::IndirectY:
        if (!addressInEdx) AddressToEdx();
        PagedRead(dest);
        return;
    default: return;
    }
}

void TSlotWriter::Write(R8 src) {
    switch (Mode) {
    case TAddressMode::ZeroPage:
    case TAddressMode::Absolute:
        if (uint8_t* p = ResolveWrite(C, Operand)) {
            InvalidateConstant(Operand);
            E.mov(byte_ptr(abs32(p)), src);
            Depends();
        } else {
            E.mov(EDX, Operand);
            HandlerWrite(src);
        }
        return;
    case TAddressMode::ZeroPageX:
    case TAddressMode::ZeroPageY: {
        // Page 0 is RAM apart from the port at $00/$01, which is decided at run time.
        if (!ResolveWriteRange(C, 2, 254)) return HandlerWrite(src);
        Label port = E.NewLabel(), back = E.NewLabel();
        E.cmp(EDX, 2);
        E.jcc(TCond::B, port);
        InvalidateEdx();
        E.mov(byte_ptr(mem(RDX, Disp(C.Ram))), src);
        E.Bind(back);
        Tail(TTail::Write, port, back, src);
        Depends();
        return;
    }
    case TAddressMode::AbsoluteX:
    case TAddressMode::AbsoluteY: {
        int32_t disp;
        if (IndexedWriteWindow(&disp)) {
            // EDX holds the address (BX may not: BH carries the value of a read-modify-write).
            InvalidateEdx();
            E.mov(byte_ptr(mem(RDX, disp)), src);
            Depends();
            return;
        }
        HandlerWrite(src);
        return;
    }
    case TAddressMode::IndirectX:
    case TAddressMode::IndirectY: PagedWrite(src); return;
    default: return;
    }
}

// P = flags of AH through the table, OR the saved I, D, B, bit 5; pushed with B and bit 5 set.
void TSlotWriter::PushFlags() {
    E.movzx(EDX, AH);
    E.movzx(EDX, byte_ptr(mem(RDX, Disp(R.FlagsToP))));
    E.or_(DL, byte_ptr(abs32(&C.SavedFlags)));
    E.or_(EDX, 0x30);
    Push(DL);
}

// The pulled byte in DL becomes P: I, D, B and bit 5 into the saved byte, the rest into AH.
void TSlotWriter::PullFlags() {
    E.movzx(EDX, DL);
    E.mov(byte_ptr(abs32(&C.SavedFlags)), DL);
    E.and_(byte_ptr(abs32(&C.SavedFlags)), 0x3C);
    E.mov(AH, byte_ptr(mem(RDX, Disp(R.PToFlags))));
}

// ---------------------------------------------------------------- the cycle charge

// The table's count. A read through abs,X or abs,Y pays one cycle more when the index carries into
// the next page, which happens when the index is 256 - (low byte of the operand) or more: the cycle is
// charged with the count and given back by the carry of the compare when the index stays below.
// (zp),Y reads learn their base at run time and pay in AddressToEdx. A branch is charged as taken,
// which keeps the way round a loop as short as it can be; the other way gives the cycles back.
void TSlotWriter::Charge() {
    const uint32_t low = Operand & 0xFF;
    const bool crossing =
        Info.PageCrossCost && Mode != TAddressMode::IndirectY && low != 0 && !RuntimeOperand;
    int32_t cycles = Info.Cycles + (crossing ? 1 : 0);
    if (Info.Flow == TFlow::Branch) cycles += TakenBranchCycles(Next, BranchTarget());
    if (cycles == 1) E.dec(EDI);
    if (cycles >= 2) E.sub(EDI, cycles);
    if (crossing) {
        E.cmp(Mode == TAddressMode::AbsoluteX ? BL : CL, int32_t(256 - low));
        E.adc(EDI, 0);
    }
}

// ---------------------------------------------------------------- instruction families

template <TAlu Op>
void TSlotWriter::Logic() { // ORA, AND, EOR
    if (Mode == TAddressMode::Immediate) return NZFromAluFlags([&] { E.alu(Op, AL, int32_t(Operand)); });
    ReadWide();
    NZFromAluFlags([&] { E.alu(Op, AL, DL); });
}

void TSlotWriter::Lda() {
    if (Mode == TAddressMode::Immediate) return SetAConstant(Operand);
    ReadWide();
    SetA();
}

template <R8 Reg>
void TSlotWriter::LoadIndex() { // LDX, LDY
    Read(Reg);
    NZ(Reg);
}

void TSlotWriter::Lax() {
    Read(BL);
    NZ(BL);
    E.mov(AL, BL);
}

template <R8 Reg>
void TSlotWriter::Store() { // STA, STX, STY
    if (RuntimeOperand) {
        RuntimeOperandToEdx();
        PagedWrite(Reg);
        return;
    }
    if (IndexedStore(Reg)) return;
    if (Computed()) AddressToEdx();
    Write(Reg);
}

void TSlotWriter::Sax() {
    E.mov(BH, BL);
    E.and_(BH, AL);
    if (Computed()) AddressToEdx();
    Write(BH);
    E.xor_(BH, BH);
}

// Binary mode only: Emit hands decimal mode to the interpreter. SBC is A + (NOT operand) + C, carry
// and overflow included.
template <bool Subtract>
void TSlotWriter::Arithmetic() { // ADC, SBC
    if (Mode == TAddressMode::Immediate) {
        E.sahf();
        E.adc(AL, int32_t(Subtract ? ~Operand & 0xFF : Operand));
    } else {
        ReadWide();
        if (Subtract) E.not_(DL);
        E.sahf();
        E.adc(AL, DL);
    }
    ArithmeticFlags();
}

template <R8 Reg>
void TSlotWriter::CompareRegister() { // CMP, CPX, CPY
    if (Mode == TAddressMode::Immediate) return CompareImmediate(Reg, Operand);
    ReadWide();
    Compare(Reg);
}

void TSlotWriter::Dcp() {
    ReadModifyWrite([&] { E.dec(BH); });
    E.mov(DL, BH);
    Compare(AL);
    E.xor_(BH, BH);
}

void TSlotWriter::Bit() { // N and V from the operand through a table, Z from A AND operand
    ReadWide();
    E.and_(AH, 0x2F);
    E.or_(AH, byte_ptr(mem(RDX, Disp(R.BitFlags))));
    E.test(AL, DL);
    E.setcc(TCond::E, DH);
    E.shl(DH, 6);
    E.or_(AH, DH);
}

// Shl and Shr shift (C from the bit shifted out), Rcl and Rcr rotate through C.
template <TShift Op>
void TSlotWriter::ShiftFlagsOf(R8 r) {
    if constexpr (Op == TShift::Shl || Op == TShift::Shr)
        ShiftFlags(Op, r);
    else
        RotateFlags(Op, r);
}

template <TShift Op>
void TSlotWriter::ShiftOrRotate() { // ASL, LSR, ROL, ROR
    if (Info.Access != TMemoryAccess::ReadModifyWrite) return ShiftFlagsOf<Op>(AL);
    if (DirectReadModifyWrite([&] { ShiftFlagsOf<Op>(DL); })) return;
    ReadModifyWrite([&] { ShiftFlagsOf<Op>(BH); });
    E.xor_(BH, BH);
}

template <bool Increment>
void TSlotWriter::IncDec() { // INC, DEC
    auto step = [&](R8 r) {
        if (Increment)
            E.inc(r);
        else
            E.dec(r);
    };
    if (DirectReadModifyWrite([&] {
            step(DL);
            E.and_(AH, 0x3F); // EDX holds the byte alone: it indexes the table
            E.or_(AH, byte_ptr(mem(RDX, Disp(R.NZFlags))));
        }))
        return;
    ReadModifyWrite([&] { NZAfter(BH, [&] { step(BH); }); });
    E.xor_(BH, BH);
}

template <TShift Op, TAlu Combine>
void TSlotWriter::ShiftCombine() { // SLO, RLA, SRE: the memory operation, then A with the result
    ReadModifyWrite([&] { ShiftFlagsOf<Op>(BH); });
    NZAfter(AL, [&] { E.alu(Combine, AL, BH); });
    E.xor_(BH, BH);
}

template <R8 Reg, bool Increment>
void TSlotWriter::StepIndex() { // INX, INY, DEX, DEY
    NZAfter(Reg, [&] {
        if (Increment)
            E.inc(Reg);
        else
            E.dec(Reg);
    });
}

template <R32 Dest>
void TSlotWriter::TransferFromA() { // TAX, TAY: N and Z from A, off the way through X or Y
    E.movzx(Dest, AL);
    NZ(AL);
}

template <R8 Source>
void TSlotWriter::TransferToA() { // TXA, TYA
    E.movzx(EDX, Source);
    SetA();
}

void TSlotWriter::Tsx() {
    E.mov(BL, byte_ptr(abs32(&C.S)));
    NZ(BL);
}

void TSlotWriter::Txs() {
    E.mov(byte_ptr(abs32(&C.S)), BL);
}

void TSlotWriter::Anc() {
    NZAfter(AL, [&] { E.and_(AL, int32_t(Operand)); });
    E.mov(DH, AH); // C = N
    E.shr(DH, 7);
    E.and_(AH, 0xFE);
    E.or_(AH, DH);
}

void TSlotWriter::Asr() {
    E.and_(AL, int32_t(Operand));
    ShiftFlags(TShift::Shr, AL);
}

void TSlotWriter::Ane() {
    E.or_(AL, 0xEE);
    E.and_(AL, BL);
    NZAfter(AL, [&] { E.and_(AL, int32_t(Operand)); });
}

template <TAlu Op, uint8_t Bits>
void TSlotWriter::FlagInAh() { // CLC, SEC, CLV
    E.alu(Op, AH, Bits);
}

template <TAlu Op, uint8_t Bits>
void TSlotWriter::SavedFlag() { // CLI, SEI, CLD, SED
    E.alu(Op, byte_ptr(abs32(&C.SavedFlags)), Bits);
}

// Bits 7-6 of the opcode select the flag, bit 5 the value on which the branch is taken. Taken:
// straight to the target's slot (Charge paid for it); not taken: the taken cycles back, then on.
void TSlotWriter::Branch() {
    static constexpr uint8_t kMask[] = {0x80, 0x10, 0x01, 0x40}; // N, V, C, Z in AH
    const uint32_t target = BranchTarget();
    E.test(AH, kMask[Opcode >> 6]);
    E.jcc(Opcode & 0x20 ? TCond::NE : TCond::E, TargetSlot(target));
    if (TakenBranchCycles(Next, target) == 1)
        E.inc(EDI);
    else
        E.add(EDI, TakenBranchCycles(Next, target));
    JumpNext();
}

// To the operand, or (read at run time) through the table of dynamic jumps.
void TSlotWriter::JumpToOperand() {
    if (!RuntimeOperand) return StaticJump(Operand);
    E.movzx(ESI, word_ptr(abs32(RuntimeOperand)));
    DynamicJump();
}

void TSlotWriter::Jmp() {
    if (Mode == TAddressMode::Absolute) return JumpToOperand();
    // The vector's high byte comes from the same page ($10FF reads $1000).
    const uint8_t* lo = ResolveRead(C, Operand);
    const uint8_t* hi = ResolveRead(C, (Operand & 0xFF00) | ((Operand + 1) & 0xFF));
    if (lo && hi) {
        E.movzx(ESI, byte_ptr(abs32(lo)));
        E.movzx(EDX, byte_ptr(abs32(hi)));
        E.shl(EDX, 8);
        E.or_(ESI, EDX);
        Depends();
    } else {
        E.mov(EDX, Operand);
        Call(TRecompiler::GateReadWordPageWrap);
        E.mov(ESI, EDX);
    }
    DynamicJump();
}

void TSlotWriter::Jsr() {
    PushWord((Address + 2) & 0xFFFF);
    JumpToOperand();
}

void TSlotWriter::Rts() {
    PopWord();
    E.lea(ESI, mem(RDX, 1));
    DynamicJump();
}

void TSlotWriter::Rti() {
    Pop();
    PullFlags();
    PopWord();
    E.mov(ESI, EDX);
    DynamicJump();
}

void TSlotWriter::Brk() {
    PushWord((Address + 2) & 0xFFFF);
    PushFlags();
    E.or_(byte_ptr(abs32(&C.SavedFlags)), 0x04);
    E.mov(EDX, 0xFFFEu);
    Call(TRecompiler::GateReadWord);
    E.mov(ESI, EDX);
    DynamicJump();
}

void TSlotWriter::Pha() {
    Push(AL);
}

void TSlotWriter::Php() {
    PushFlags();
}

void TSlotWriter::Pla() {
    Pop(); // into EDX, zero-extended
    SetA();
}

void TSlotWriter::Plp() {
    Pop();
    PullFlags();
}

void TSlotWriter::Nop() {} // the NOP abs,X forms do not read in translated code

void TSlotWriter::Jam() { // halts with the PC just after the opcode
    E.mov(ESI, Next);
    E.mov(dword_ptr(abs32(&C.Halted)), 1);
    E.ret();
}

// The family emitter of an operation; null for the operations left to the interpreter.
TSlotWriter::TFamilyEmitter TSlotWriter::EmitterOf(TOperation operation) {
    using W = TSlotWriter;
    using O = TOperation;
    switch (operation) {
    case O::Ora: return &W::Logic<TAlu::Or>;
    case O::And: return &W::Logic<TAlu::And>;
    case O::Eor: return &W::Logic<TAlu::Xor>;
    case O::Lda: return &W::Lda;
    case O::Ldx: return &W::LoadIndex<BL>;
    case O::Ldy: return &W::LoadIndex<CL>;
    case O::Lax: return &W::Lax;
    case O::Sta: return &W::Store<AL>;
    case O::Stx: return &W::Store<BL>;
    case O::Sty: return &W::Store<CL>;
    case O::Sax: return &W::Sax;
    case O::Adc: return &W::Arithmetic<false>;
    case O::Sbc: return &W::Arithmetic<true>;
    case O::Cmp: return &W::CompareRegister<AL>;
    case O::Cpx: return &W::CompareRegister<BL>;
    case O::Cpy: return &W::CompareRegister<CL>;
    case O::Dcp: return &W::Dcp;
    case O::Bit: return &W::Bit;
    case O::Asl: return &W::ShiftOrRotate<TShift::Shl>;
    case O::Lsr: return &W::ShiftOrRotate<TShift::Shr>;
    case O::Rol: return &W::ShiftOrRotate<TShift::Rcl>;
    case O::Ror: return &W::ShiftOrRotate<TShift::Rcr>;
    case O::Inc: return &W::IncDec<true>;
    case O::Dec: return &W::IncDec<false>;
    case O::Slo: return &W::ShiftCombine<TShift::Shl, TAlu::Or>;
    case O::Rla: return &W::ShiftCombine<TShift::Rcl, TAlu::And>;
    case O::Sre: return &W::ShiftCombine<TShift::Shr, TAlu::Xor>;
    case O::Inx: return &W::StepIndex<BL, true>;
    case O::Iny: return &W::StepIndex<CL, true>;
    case O::Dex: return &W::StepIndex<BL, false>;
    case O::Dey: return &W::StepIndex<CL, false>;
    case O::Tax: return &W::TransferFromA<EBX>;
    case O::Tay: return &W::TransferFromA<ECX>;
    case O::Txa: return &W::TransferToA<BL>;
    case O::Tya: return &W::TransferToA<CL>;
    case O::Tsx: return &W::Tsx;
    case O::Txs: return &W::Txs;
    case O::Anc: return &W::Anc;
    case O::Asr: return &W::Asr;
    case O::Ane: return &W::Ane;
    case O::Clc: return &W::FlagInAh<TAlu::And, 0xFE>;
    case O::Sec: return &W::FlagInAh<TAlu::Or, 0x01>;
    case O::Clv: return &W::FlagInAh<TAlu::And, 0xEF>;
    case O::Cli: return &W::SavedFlag<TAlu::And, 0xFB>;
    case O::Sei: return &W::SavedFlag<TAlu::Or, 0x04>;
    case O::Cld: return &W::SavedFlag<TAlu::And, 0xF7>;
    case O::Sed: return &W::SavedFlag<TAlu::Or, 0x08>;
    case O::Bpl:
    case O::Bmi:
    case O::Bvc:
    case O::Bvs:
    case O::Bcc:
    case O::Bcs:
    case O::Bne:
    case O::Beq: return &W::Branch;
    case O::Jmp: return &W::Jmp;
    case O::Jsr: return &W::Jsr;
    case O::Rts: return &W::Rts;
    case O::Rti: return &W::Rti;
    case O::Brk: return &W::Brk;
    case O::Pha: return &W::Pha;
    case O::Php: return &W::Php;
    case O::Pla: return &W::Pla;
    case O::Plp: return &W::Plp;
    case O::Nop: return &W::Nop;
    case O::Jam: return &W::Jam;
    case O::Rra:
    case O::Isb:
    case O::Arr:
    case O::Lxa:
    case O::Sbx:
    case O::Sha:
    case O::Shs:
    case O::Shx:
    case O::Shy:
    case O::Las:
    case O::Emu: return nullptr;
    }
    return nullptr;
}

// Decimal mode of ADC and SBC goes to the interpreter before any cycle is paid; the charge, the
// family's body, and the jump to the next slot when the instruction goes on there.
bool TSlotWriter::Emit(Label exit) {
    const TFamilyEmitter body = Info.Translated ? EmitterOf(Info.Operation) : nullptr;
    if (!body) return false;
    OnlyReads = Info.Access == TMemoryAccess::Read;
    const Label decimal = E.NewLabel();
    if (Info.DecimalSensitive) {
        E.test(byte_ptr(abs32(&C.SavedFlags)), 0x08);
        E.jcc(TCond::NE, decimal);
    }
    Charge();
    (this->*body)();
    if (Info.Flow == TFlow::None) JumpNext();
    if (Info.DecimalSensitive) {
        E.Bind(decimal);
        E.mov(dword_ptr(abs32(&C.InterpretNext)), 1); // and on through the exit
    }
    E.Bind(exit);
    E.mov(ESI, Address);
    E.ret();
    EmitTails();
    return true;
}

bool TRecompiler::EmitBody(Emitter& e, uint8_t opcode, uint32_t address, Label exit) {
    return TSlotWriter(*this, e, opcode, address).Emit(exit);
}
