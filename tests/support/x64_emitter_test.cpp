// The emitter's encodings, checked by disassembling what it wrote.
#include "common/x64_disasm.h"
#include "support/x64_emitter.h"

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

using namespace x64;

namespace {

std::string Emit(const std::function<void(Emitter&)>& f, uint64_t origin = 0x10000) {
    Emitter e(origin);
    f(e);
    EXPECT_TRUE(e.Ok());
    return DisassembleX64(e.Data(), e.Size(), origin);
}

struct Case {
    const char* Expected;
    std::function<void(Emitter&)> Emit;
};

} // namespace

TEST(X64Emitter, EncodesEachInstructionShape) {
    const Case cases[] = {
        // moves between registers, byte registers without and with REX
        {"mov al, dl", [](Emitter& e) { e.mov(AL, DL); }},
        {"mov ah, bh", [](Emitter& e) { e.mov(AH, BH); }},
        {"mov sil, r9b", [](Emitter& e) { e.mov(SIL, R9B); }},
        {"mov r12d, eax", [](Emitter& e) { e.mov(R12D, EAX); }},
        {"mov rsp, r12", [](Emitter& e) { e.mov(RSP, R12Q); }},
        {"mov dx, cx", [](Emitter& e) { e.mov(DX, CX); }},
        // absolute [disp32] goes through SIB, never RIP-relative
        {"mov al, byte ptr [0x12345]", [](Emitter& e) { e.mov(AL, byte_ptr(abs32(0x12345))); }},
        {"mov byte ptr [0x7FFFFFF0], bh", [](Emitter& e) { e.mov(byte_ptr(abs32(0x7FFFFFF0)), BH); }},
        {"mov ebp, dword ptr [0x400000]", [](Emitter& e) { e.mov(EBP, dword_ptr(abs32(0x400000))); }},
        // base, base+index, index-only, RSP/R12 (SIB) and RBP/R13 (disp8 0) bases
        {"mov dl, byte ptr [rdx+0x1000]", [](Emitter& e) { e.mov(DL, byte_ptr(mem(RDX, 0x1000))); }},
        {"mov cl, byte ptr [rsp+0x08]", [](Emitter& e) { e.mov(CL, byte_ptr(mem(RSP, 8))); }},
        {"mov eax, dword ptr [r12]", [](Emitter& e) { e.mov(EAX, dword_ptr(mem(R12Q))); }},
        {"mov eax, dword ptr [rbp]", [](Emitter& e) { e.mov(EAX, dword_ptr(mem(RBP))); }},
        {"mov eax, dword ptr [r13]", [](Emitter& e) { e.mov(EAX, dword_ptr(mem(R13Q))); }},
        {"mov dword ptr [rdx+rbx*2-0x10], eax", [](Emitter& e) { e.mov(dword_ptr(mem(RDX, RBX, 2, -16)), EAX); }},
        {"jmp qword ptr [rsi*8+0x500000]", [](Emitter& e) { e.jmp(qword_ptr(mem_index(RSI, 8, 0x500000))); }},
        {"mov edx, dword ptr [rdx*4+0x600000]", [](Emitter& e) { e.mov(EDX, dword_ptr(mem_index(RDX, 4, 0x600000))); }},
        {"mov qword ptr [r9+r10*8], rax", [](Emitter& e) { e.mov(qword_ptr(mem(R9Q, R10Q, 8)), RAX); }},
        // immediates
        {"mov ah, 0x12", [](Emitter& e) { e.mov(AH, 0x12); }},
        {"mov r10b, 0xFF", [](Emitter& e) { e.mov(R10B, 0xFF); }},
        {"mov edx, 0xFFFE", [](Emitter& e) { e.mov(EDX, 0xFFFEu); }},
        {"mov edi, 0x12345678", [](Emitter& e) { e.mov(RDI, uint64_t{0x12345678}); }},
        {"mov rax, 0xFFFFFFFFFFFFFFFF", [](Emitter& e) { e.mov(RAX, ~uint64_t{0}); }},
        {"mov rax, 0x123456789A", [](Emitter& e) { e.mov(RAX, uint64_t{0x123456789A}); }},
        {"mov dword ptr [0x1000], 0x01", [](Emitter& e) { e.mov(dword_ptr(abs32(0x1000)), 1); }},
        {"mov byte ptr [rax], 0x80", [](Emitter& e) { e.mov(byte_ptr(mem(RAX)), 0x80); }},
        {"mov word ptr [rax], 0x1234", [](Emitter& e) { e.mov(word_ptr(mem(RAX)), 0x1234); }},
        {"mov qword ptr [rax], 0xFFFFFFFFFFFFFFFF", [](Emitter& e) { e.mov(qword_ptr(mem(RAX)), -1); }},
        // widening and address arithmetic
        {"movzx edx, ah", [](Emitter& e) { e.movzx(EDX, AH); }},
        {"movzx esi, ax", [](Emitter& e) { e.movzx(ESI, AX); }},
        {"movzx edx, byte ptr [0x2000]", [](Emitter& e) { e.movzx(EDX, byte_ptr(abs32(0x2000))); }},
        {"movsx eax, byte ptr [rcx]", [](Emitter& e) { e.movsx(EAX, byte_ptr(mem(RCX))); }},
        {"movsxd rax, ecx", [](Emitter& e) { e.movsxd(RAX, ECX); }},
        {"lea edx, [rbx+0xD000]", [](Emitter& e) { e.lea(EDX, mem(RBX, 0xD000)); }},
        {"lea esi, [rax+0x01]", [](Emitter& e) { e.lea(ESI, mem(RAX, 1)); }},
        {"lea rsp, [rsp-0x08]", [](Emitter& e) { e.lea(RSP, mem(RSP, -8)); }},
        {"xchg edx, eax", [](Emitter& e) { e.xchg(EDX, EAX); }},
        {"xchg ah, dl", [](Emitter& e) { e.xchg(AH, DL); }},
        {"push rax\npush r12\npop r15\npop rcx", [](Emitter& e) {
             e.push(RAX);
             e.push(R12Q);
             e.pop(R15Q);
             e.pop(RCX);
         }},
        {"push 0x01\npush 0x12345", [](Emitter& e) {
             e.push(1);
             e.push(0x12345);
         }},
        // the arithmetic family: every shape once, then each mnemonic
        {"add al, dl", [](Emitter& e) { e.add(AL, DL); }},
        {"or ah, dh", [](Emitter& e) { e.or_(AH, DH); }},
        {"adc eax, ecx", [](Emitter& e) { e.adc(EAX, ECX); }},
        {"sbb rax, r8", [](Emitter& e) { e.sbb(RAX, R8Q); }},
        {"and dl, byte ptr [0x3000]", [](Emitter& e) { e.and_(DL, byte_ptr(abs32(0x3000))); }},
        {"sub edi, dword ptr [rbx]", [](Emitter& e) { e.sub(EDI, dword_ptr(mem(RBX))); }},
        {"xor byte ptr [rax], cl", [](Emitter& e) { e.xor_(byte_ptr(mem(RAX)), CL); }},
        {"cmp dword ptr [rax], edx", [](Emitter& e) { e.cmp(dword_ptr(mem(RAX)), EDX); }},
        {"and ah, 0xC0", [](Emitter& e) { e.and_(AH, 0xC0); }},
        {"sub edi, 0x02", [](Emitter& e) { e.sub(EDI, 2); }},
        {"cmp ebp, 0x12345678", [](Emitter& e) { e.cmp(EBP, 0x12345678); }},
        {"and edx, 0xFFFF", [](Emitter& e) { e.and_(EDX, 0xFFFF); }},
        {"add rsp, 0x08", [](Emitter& e) { e.add(RSP, 8); }},
        {"and rsp, 0xFFFFFFFFFFFFFFF0", [](Emitter& e) { e.and_(RSP, -16); }},
        {"sub dx, 0x02", [](Emitter& e) { e.sub(DX, 2); }},
        {"or dword ptr [rdx], 0x80000000", [](Emitter& e) { e.or_(dword_ptr(mem(RDX)), static_cast<int32_t>(0x80000000)); }},
        {"and byte ptr [0x1000], 0xFB", [](Emitter& e) { e.and_(byte_ptr(abs32(0x1000)), 0xFB); }},
        {"add qword ptr [rax], 0x100", [](Emitter& e) { e.add(qword_ptr(mem(RAX)), 0x100); }},
        {"test ah, 0x80", [](Emitter& e) { e.test(AH, 0x80); }},
        {"test edi, edi", [](Emitter& e) { e.test(EDI, EDI); }},
        {"test byte ptr [rax], 0x01", [](Emitter& e) { e.test(byte_ptr(mem(RAX)), 1); }},
        // inc/dec through group 4/5 (no $40-$4F forms), unary group, multiply
        {"inc esi", [](Emitter& e) { e.inc(ESI); }},
        {"dec bh", [](Emitter& e) { e.dec(BH); }},
        {"inc dx", [](Emitter& e) { e.inc(DX); }},
        {"inc byte ptr [rax]", [](Emitter& e) { e.inc(byte_ptr(mem(RAX))); }},
        {"dec r11", [](Emitter& e) { e.dec(R11Q); }},
        {"not eax", [](Emitter& e) { e.not_(EAX); }},
        {"neg cl", [](Emitter& e) { e.neg(CL); }},
        {"idiv ecx", [](Emitter& e) { e.idiv(ECX); }},
        {"imul eax, ecx", [](Emitter& e) { e.imul(EAX, ECX); }},
        {"imul eax, ecx, 0x64", [](Emitter& e) { e.imul(EAX, ECX, 100); }},
        // shifts: by one, by an immediate, by CL
        {"shl bh, 0x01", [](Emitter& e) { e.shl(BH, 1); }},
        {"rcr al, 0x01", [](Emitter& e) { e.rcr(AL, 1); }},
        {"shr dh, 0x02", [](Emitter& e) { e.shr(DH, 2); }},
        {"sar eax, 0x1F", [](Emitter& e) { e.sar(EAX, 31); }},
        {"rol byte ptr [rax], 0x01", [](Emitter& e) { e.rol(byte_ptr(mem(RAX)), 1); }},
        {"shl eax, cl", [](Emitter& e) { e.shift_cl(TShift::Shl, EAX); }},
        {"setnz al\ncmovl eax, edx", [](Emitter& e) {
             e.setcc(NZ, AL);
             e.cmovcc(TCond::L, EAX, EDX);
         }},
        {"lahf\nsahf\ncmc\nret\nret 0x08\ncqo\nud2", [](Emitter& e) {
             e.lahf();
             e.sahf();
             e.cmc();
             e.ret();
             e.ret(8);
             e.cqo();
             e.ud2();
         }},
        // x87 on 32-bit memory operands, string moves
        {"fld dword ptr [rsp-0x04]\nfild dword ptr [rsp-0x04]\nfstp dword ptr [rsp-0x04]\nfistp dword ptr [rsp-0x04]",
         [](Emitter& e) {
             e.fld(dword_ptr(mem(RSP, -4)));
             e.fild(dword_ptr(mem(RSP, -4)));
             e.fstp(dword_ptr(mem(RSP, -4)));
             e.fistp(dword_ptr(mem(RSP, -4)));
         }},
        {"fadd dword ptr [rsp]\nfsub dword ptr [rsp]\nfmul dword ptr [rsp]\nfdiv dword ptr [rsp]\nfcomp dword ptr [rsp]",
         [](Emitter& e) {
             e.fadd(dword_ptr(mem(RSP)));
             e.fsub(dword_ptr(mem(RSP)));
             e.fmul(dword_ptr(mem(RSP)));
             e.fdiv(dword_ptr(mem(RSP)));
             e.fcomp(dword_ptr(mem(RSP)));
         }},
        {"fld1\nfnstsw ax\nfwait", [](Emitter& e) {
             e.fld1();
             e.fnstsw_ax();
             e.fwait();
         }},
        {"fldz", [](Emitter& e) { e.fldz(); }},
        {"rep movsb\nrep movsw\nrep movsd\nrep stosb",
         [](Emitter& e) {
             e.rep_movsb();
             e.rep_movsw();
             e.rep_movsd();
             e.rep_stosb();
         }},
        // indirect control flow
        {"call rax\ncall qword ptr [rbx+0x10]\njmp r11", [](Emitter& e) {
             e.call(RAX);
             e.call(qword_ptr(mem(RBX, 0x10)));
             e.jmp(R11Q);
         }},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.Expected, Emit(c.Emit));
}

TEST(X64Emitter, JumpsToLabelsAndAbsoluteTargets) {
    // A forward label bound later, a backward short jump, a relative call to an absolute address.
    EXPECT_EQ("jnz 0x1000A\n"
              "test edi, edi\n"
              "jl 0x10006\n"
              "call 0x20000\n"
              "jmp 0x20010",
              Emit([](Emitter& e) {
                  Label out = e.NewLabel(), back = e.NewLabel();
                  e.jcc(NZ, out);
                  e.Bind(back);
                  e.test(EDI, EDI);
                  e.jcc_short(TCond::L, back);
                  e.Bind(out);
                  e.call(reinterpret_cast<const void*>(0x20000));
                  e.jmp(reinterpret_cast<const void*>(0x20010));
              }));
}

TEST(X64Emitter, ReportsWhereRelocationFieldsLie) {
    // A linker patches these fields: the address of [disp32], an immediate after it, rel32 targets.
    Emitter e;
    e.mov(EAX, dword_ptr(abs32(0u)));
    EXPECT_EQ(3u, e.LastDispAt());
    EXPECT_EQ(kNoField, e.LastImmAt());
    e.add(dword_ptr(abs32(0u)), 200);
    EXPECT_EQ(7u + 3u, e.LastDispAt());
    EXPECT_EQ(7u + 7u, e.LastImmAt());
    e.mov(EBX, 0u);
    EXPECT_EQ(e.Size() - 4, e.LastImmAt());
    EXPECT_EQ(e.Size() - 4, e.call_rel32());
    EXPECT_EQ(e.Size() - 4, e.jcc_rel32(Z));
    const size_t at = e.jmp_rel32();
    e.Patch32(at, 0x10);
    EXPECT_EQ(35u, at); // 7 + 11 + 5 + 5 + 6 bytes before it, then the opcode
    EXPECT_EQ("jmp 0x37", DisassembleX64(e.Data() + at - 1, 5, at - 1));
    // a displacement forced to 4 bytes, even when it would fit one byte or be left out
    Emitter f;
    f.mov(EAX, dword_ptr(mem32(RCX)));
    f.lea(EAX, mem32(RBP, RCX, 4, 8));
    EXPECT_EQ(6u + 7u, f.Size());
    EXPECT_EQ("mov eax, dword ptr [rcx]\nlea eax, [rbp+rcx*4+0x08]", DisassembleX64(f.Data(), f.Size()));
}

TEST(X64Emitter, LongImmediateKeepsItsSizeAndPlaceForEveryValue) {
    // The recompiler patches a slot's stamp in place: the field is 4 bytes at offset 2 even for 0.
    const struct {
        const char* Expected;
        R32 Register;
        uint32_t Value;
    } cases[] = {
        {"cmp ebp, 0x00", EBP, 0},
        {"cmp ebp, 0xFF", EBP, 0xFF},
        {"cmp ebp, 0x880000FF", EBP, 0x880000FFu},
        {"cmp r9d, 0x01", R9D, 1},
    };
    for (const auto& c : cases) {
        Emitter e;
        e.cmp_imm32(c.Register, c.Value);
        const size_t prefix = c.Register.Code >= 8 ? 1 : 0;
        EXPECT_EQ(6u + prefix, e.Size()) << c.Expected;
        EXPECT_EQ(2u + prefix, e.LastImmAt()) << c.Expected;
        EXPECT_EQ(c.Expected, DisassembleX64(e.Data(), e.Size())) << c.Expected;
    }
    EXPECT_EQ("sub edi, 0x02", Emit([](Emitter& e) { e.alu_imm32(TAlu::Sub, EDI, 2); }));
}

TEST(X64Emitter, RefusesHighByteRegistersWithRex) {
    Emitter e;
    e.mov(AH, R8B);
    EXPECT_TRUE(e.Invalid());
    Emitter f;
    f.mov(SIL, BH);
    EXPECT_TRUE(f.Invalid());
    Emitter g;
    g.mov(byte_ptr(mem(R9Q)), AH);
    EXPECT_TRUE(g.Invalid());
    EXPECT_EQ(0u, e.Size() + f.Size() + g.Size());
}

TEST(X64Emitter, FixedBufferDropsWholeInstructionsThatDoNotFit) {
    uint8_t buffer[8] = {};
    Emitter e(buffer, sizeof buffer);
    e.mov(EDX, 0x1234u);    // 5 bytes
    e.cmp(EBP, 0x12345678); // 6 bytes: dropped
    e.inc(ESI);             // 2 bytes
    EXPECT_TRUE(e.Overflowed());
    EXPECT_EQ("mov edx, 0x1234\ninc esi", DisassembleX64(buffer, e.Size()));
}

TEST(X64Emitter, TakeBufferHandsOverTheCodeAndStartsEmpty) {
    x64::Emitter e;
    e.ret();
    e.nop();
    size_t capacity = 0;
    uint8_t* buffer = e.TakeBuffer(capacity);
    ASSERT_NE(buffer, nullptr);
    EXPECT_GE(capacity, 2u);
    EXPECT_EQ(buffer[0], 0xC3);
    EXPECT_EQ(buffer[1], 0x90);
    std::free(buffer);
    EXPECT_EQ(e.Size(), 0u);
    e.ret(); // grows new storage
    EXPECT_EQ(e.Size(), 1u);
    EXPECT_EQ(e.Data()[0], 0xC3);

    uint8_t fixed[4];
    x64::Emitter f(fixed, sizeof fixed);
    EXPECT_EQ(f.TakeBuffer(capacity), nullptr); // a fixed buffer stays the caller's
    EXPECT_EQ(capacity, 0u);
}

TEST(X64Emitter, ShortJumpOutOfReachIsRefused) {
    Emitter e;
    Label l = e.NewLabel();
    e.Bind(l);
    for (int i = 0; i < 200; ++i)
        e.nop();
    e.jmp_short(l);
    EXPECT_TRUE(e.Invalid());
    Emitter f;
    Label m = f.NewLabel();
    f.jmp(m);
    EXPECT_FALSE(f.Ok()); // unbound label
    f.Bind(m);
    EXPECT_TRUE(f.Ok());
}

TEST(X64Emitter, ScriptFramesAdapterFloatsAndEntry) {
    const Case cases[] = {
        // a frame's size: always the 4-byte immediate, also for 0
        {"sub rsp, 0x00", [](Emitter& e) { e.sub_imm32(RSP, 0); }},
        {"sub rdi, 0x12345", [](Emitter& e) { e.sub_imm32(RDI, 0x12345); }},
        {"add r9, 0x01", [](Emitter& e) { e.alu_imm32(TAlu::Add, R9Q, 1); }},
        // movss with the mandatory prefix in front of REX
        {"movss xmm0, dword ptr [r14+0x08]", [](Emitter& e) { e.movss(XMM0, dword_ptr(mem32(R14Q, 8))); }},
        {"movss xmm7, dword ptr [rsp+0x10]", [](Emitter& e) { e.movss(XMM7, dword_ptr(mem(RSP, 16))); }},
        {"movss xmm9, dword ptr [rax]", [](Emitter& e) { e.movss(XMM9, dword_ptr(mem(RAX))); }},
        {"movss dword ptr [rsp], xmm0", [](Emitter& e) { e.movss(dword_ptr(mem32(RSP, 0)), XMM0); }},
        {"movss dword ptr [0x2000], xmm15", [](Emitter& e) { e.movss(dword_ptr(abs32(0x2000)), XMM15); }},
        // scalar SSE arithmetic, compares, conversions and bit-pattern moves
        {"addss xmm0, dword ptr [rbp-0x08]",
         [](Emitter& e) { e.sse(TSse::Add, XMM0, dword_ptr(mem(RBP, -8))); }},
        {"divss xmm9, xmm1", [](Emitter& e) { e.sse(TSse::Div, XMM9, XMM1); }},
        {"sqrtss xmm0, xmm0", [](Emitter& e) { e.sse(TSse::Sqrt, XMM0, XMM0); }},
        {"ucomiss xmm0, dword ptr [rsp]", [](Emitter& e) { e.ucomiss(XMM0, dword_ptr(mem(RSP))); }},
        {"ucomiss xmm1, xmm10", [](Emitter& e) { e.ucomiss(XMM1, XMM10); }},
        {"movaps xmm1, xmm0", [](Emitter& e) { e.movaps(XMM1, XMM0); }},
        {"movd xmm0, eax", [](Emitter& e) { e.movd(XMM0, EAX); }},
        {"movd r9d, xmm12", [](Emitter& e) { e.movd(R9D, XMM12); }},
        {"cvtsi2ss xmm0, eax", [](Emitter& e) { e.cvtsi2ss(XMM0, EAX); }},
        {"cvtss2si eax, xmm1", [](Emitter& e) { e.cvtss2si(EAX, XMM1); }},
        // the x87 unit reset when a run is left early; a trap that carries its kind
        {"fninit", [](Emitter& e) { e.fninit(); }},
        {"ud1 eax, dword ptr [rax+0x02]", [](Emitter& e) { e.ud1(EAX, dword_ptr(mem(RAX, 2))); }},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.Expected, Emit(c.Emit)) << c.Expected;
    // fields that a later figure fills in: the 4-byte immediate at the end, the short jump's distance
    Emitter e;
    e.sub_imm32(RSP, 0);
    EXPECT_EQ(3u, e.LastImmAt());
    EXPECT_EQ(7u, e.Size());
    const size_t over = e.jmp_rel8();
    EXPECT_EQ(8u, over);
    e.nop();
    e.PatchRel8(over);
    e.Patch32(3, 0x20);
    const size_t skip = e.jcc_rel8(NZ);
    e.nop();
    e.nop();
    e.PatchRel8(skip);
    EXPECT_EQ("sub rsp, 0x20\njmp 0xA\nnop\njnz 0xE\nnop\nnop", DisassembleX64(e.Data(), e.Size()));
    EXPECT_TRUE(e.Ok());
    // a distance out of reach is refused
    const size_t far = e.jmp_rel8();
    for (int i = 0; i < 128; ++i)
        e.nop();
    e.PatchRel8(far);
    EXPECT_TRUE(e.Invalid());
}

TEST(X64Emitter, RewriteReplacesCodeOfTheSameLengthOnly) {
    Emitter e;
    e.jmp_rel8();
    e.nop();
    e.Rewrite(0, 2, [](Emitter& r) { r.xor_(EAX, EAX); });
    EXPECT_TRUE(e.Ok());
    EXPECT_EQ("xor eax, eax\nnop", DisassembleX64(e.Data(), e.Size()));
    // longer or shorter code, or code past the end, is refused and leaves the bytes as they were
    e.Rewrite(0, 2, [](Emitter& r) { r.mov(EAX, 1u); });
    EXPECT_TRUE(e.Invalid());
    Emitter f;
    f.nop();
    f.Rewrite(0, 2, [](Emitter& r) { r.xor_(EAX, EAX); });
    EXPECT_TRUE(f.Invalid());
    EXPECT_EQ(1u, f.Size());
    EXPECT_EQ("nop", DisassembleX64(f.Data(), f.Size()));
    EXPECT_EQ("xor eax, eax\nnop", DisassembleX64(e.Data(), e.Size()));
}
