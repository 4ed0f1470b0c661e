#include "cpu/cpu.h"

#include <cstring>

#include "cpu/opcode_table.h"
#include "cpu/recompiler.h"

namespace {
// The memory operations in the form translated code calls them.
uint32_t OpReadByte(TCPU* cpu, uint32_t address, uint32_t) {
    return cpu->ReadByte(address);
}
uint32_t OpWriteByte(TCPU* cpu, uint32_t address, uint32_t value) {
    cpu->WriteByte(address, uint8_t(value));
    return 0;
}
uint32_t OpReadWordZeroPage(TCPU* cpu, uint32_t address, uint32_t) {
    return cpu->ReadWordZeroPage(address);
}
uint32_t OpReadWord(TCPU* cpu, uint32_t address, uint32_t) {
    return cpu->ReadWord(address);
}
uint32_t OpReadWordPageWrap(TCPU* cpu, uint32_t address, uint32_t) {
    return cpu->ReadWordPageWrap(address);
}
uint32_t OpPush(TCPU* cpu, uint32_t value, uint32_t) {
    cpu->Push(uint8_t(value));
    return 0;
}
uint32_t OpPushWord(TCPU* cpu, uint32_t value, uint32_t) {
    cpu->PushWord(uint16_t(value));
    return 0;
}
uint32_t OpPop(TCPU* cpu, uint32_t, uint32_t) {
    return cpu->Pop();
}
uint32_t OpPopWord(TCPU* cpu, uint32_t, uint32_t) {
    return cpu->PopWord();
}
} // namespace

TCPU::TCPU() {
    static constexpr TMemoryOperation kOperations[MemoryOperationCount] = {
        OpReadByte, OpWriteByte, OpReadWordZeroPage, OpReadWord, OpReadWordPageWrap, OpPush,
        OpPushWord, OpPop,       OpPopWord};
    for (uint32_t i = 0; i < MemoryOperationCount; i++)
        MemoryOperations[i] = {kOperations[i], this};
    for (uint32_t a = 0; a < 65536; a++) {
        Stamps[a] = 0xFFFFFFFFu;
        StampLocation[a] = uint32_t(reinterpret_cast<uintptr_t>(&Stamps[a]));
    }
    for (auto& b : Ram)
        b = 0;
    for (uint32_t op = 0; op < 256; op++) {
        const TOpcodeInfo& info = OpcodeTable[op];
        const bool memory = info.Mode != TAddressMode::Implied && info.Mode != TAddressMode::Accumulator &&
                            info.Mode != TAddressMode::Immediate;
        uint8_t writes = 0;
        if (info.Access == TMemoryAccess::Write && memory)
            writes = 0x01;
        else if (info.Access == TMemoryAccess::ReadModifyWrite && memory)
            writes = 0x03; // the unchanged byte, then the result
        else if (info.Operation == TOperation::Pha || info.Operation == TOperation::Php)
            writes = 0x01;
        else if (info.Operation == TOperation::Jsr)
            writes = 0x06; // the return address's two pushes, then the target's high byte
        else if (info.Operation == TOperation::Brk)
            writes = uint8_t(kInterruptWrites);
        TrailingWrites[op] = writes;
    }
    Recompiler = TRecompiler::Create(*this);
}

TCPU::~TCPU() {
    TRecompiler::Destroy(Recompiler);
}

void TCPU::Reset() {
    A = X = Y = 0;
    S = 0xFF;
    P = Flag5;
    SavedFlags = 0;
    IrqPolled = false;
    PC = ReadWord(0xFFFC);
    Halted = 0;
    InterpretNext = 0;
    CycleCounter = 0;
    InvalidateAll();
}

void TCPU::InvalidateAll() {
    const uint32_t stale = ~CurrentStamp | 0x88000000u;
    for (uint32_t a = 0; a < 65536; a++)
        std::memcpy(reinterpret_cast<void*>(uintptr_t(StampLocation[a])), &stale, 4);
    if (Recompiler) Recompiler->ForgetAll();
}

void TCPU::InterruptEntry(uint16_t vector) {
    PushWord(PC);
    Push(uint8_t((P & 0xCF) | Flag5));
    P |= FlagI;
    PC = ReadWord(vector);
}

int32_t TCPU::TriggerNMI() {
    IrqPolled = false;
    InterruptEntry(0xFFFA);
    return 7;
}

int32_t TCPU::TriggerIRQ() {
    // An IRQ the 6510 polled before an instruction set I again (CLI; SEI) is taken all the same.
    const bool polled = IrqPolled;
    IrqPolled = false;
    if ((P & FlagI) && !polled) return 0;
    InterruptEntry(0xFFFE);
    return 7;
}

void TCPU::WaitForBA(int32_t& budget, uint8_t opcode, bool early) {
    const int32_t into = BAStart - budget;
    const int32_t done = WritesUnderBA(TrailingWrites[opcode], into);
    // SHA, SHS, SHX, SHY stopped in the cycle before their write store the register alone: the
    // address's high byte + 1 is not on the internal bus then.
    if (early && into == 2 && OpcodeTable[opcode].Operation >= TOperation::Sha &&
        OpcodeTable[opcode].Operation <= TOperation::Shy)
        HighDropped = true;
    if (early && done == into) {
        BADeferred = true; // written before BA's stop: the wait follows the instruction
        return;
    }
    budget -= BAStall - done;
    BAStart = kNoBA;
    BADeferred = false;
}
