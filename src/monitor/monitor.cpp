#include "monitor/monitor.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "assembler/instruction_encoder.h"
#include "assembler/labels.h"
#include "assembler/messages.h"
#include "assembler/term.h"
#include "cia/cia.h"
#include "cpu/disassembler.h"
#include "cpu/memory_resolve.h"
#include "cpu/opcode_table.h"
#include "cpu/recompiler.h"
#include "machine/c64_core.h"
#include "machine/memory_map.h"
#include "pla/pla.h"
#include "snapshot/snapshot.h"
#include "sound/sid.h"
#include "video/vic.h"

TMonitor::TMonitor(TC64Core& machine)
    : C64Machine(machine), Cpu(*machine.CPU), Flags(std::make_unique<std::array<uint8_t, 65536>>()) {
    Flags->fill(0);
    Cpu.Monitor = this;
}

TMonitor::~TMonitor() {
    Items.clear();
    StepsLeft = -1;
    OutActive = false;
    Refresh();
    Cpu.Stopped = 0;
    Cpu.Monitor = nullptr;
}

// ---------------------------------------------------------------- checkpoints

uint32_t TMonitor::AddCheckpoint(uint16_t start, uint16_t end, uint8_t operations, bool stop,
                                 bool temporary) {
    TCheckpoint c;
    c.Number = NextNumber++;
    c.Start = std::min(start, end);
    c.End = std::max(start, end);
    c.Operations = uint8_t(operations & (CheckLoad | CheckStore | CheckExec));
    c.Stop = stop;
    c.Temporary = temporary;
    Items.push_back(c);
    Refresh();
    return c.Number;
}

TCheckpoint* TMonitor::Find(uint32_t number) {
    for (TCheckpoint& c : Items)
        if (c.Number == number) return &c;
    return nullptr;
}

const TCheckpoint* TMonitor::FindCheckpoint(uint32_t number) const {
    return const_cast<TMonitor*>(this)->Find(number);
}

bool TMonitor::DeleteCheckpoint(uint32_t number) {
    const auto it =
        std::find_if(Items.begin(), Items.end(), [&](const TCheckpoint& c) { return c.Number == number; });
    if (it == Items.end()) return false;
    Items.erase(it);
    Refresh();
    return true;
}

void TMonitor::DeleteAllCheckpoints() {
    Items.clear();
    Refresh();
}

bool TMonitor::EnableCheckpoint(uint32_t number, bool enabled) {
    TCheckpoint* c = Find(number);
    if (!c) return false;
    c->Enabled = enabled;
    Refresh();
    return true;
}

bool TMonitor::SetIgnoreCount(uint32_t number, uint32_t count) {
    TCheckpoint* c = Find(number);
    if (c) c->IgnoreCount = count;
    return c != nullptr;
}

bool TMonitor::SetCondition(uint32_t number, const TCondition& condition) {
    TCheckpoint* c = Find(number);
    if (!c) return false;
    c->HasCondition = true;
    c->Condition = condition;
    return true;
}

bool TMonitor::ClearCondition(uint32_t number) {
    TCheckpoint* c = Find(number);
    if (c) c->HasCondition = false;
    return c != nullptr;
}

// The processor's hooks after a change: execution breakpoints as flags (their slots made anew),
// watched pages wrapped, stepping while a watchpoint or a step needs every instruction.
void TMonitor::Refresh() {
    std::array<uint8_t, 65536>& flags = *Flags;
    std::array<uint8_t, 65536> wanted{};
    bool anyExec = false, anyWatch = false;
    for (const TCheckpoint& c : Items) {
        if (!c.Enabled) continue;
        if (c.Operations & CheckExec) {
            anyExec = true;
            for (uint32_t a = c.Start; a <= c.End; a++)
                wanted[a] = 1;
        }
        if (c.Operations & (CheckLoad | CheckStore)) anyWatch = true;
    }
    for (uint32_t a = 0; a < 65536; a++)
        if (flags[a] != wanted[a]) {
            flags[a] = wanted[a];
            if (Cpu.Recompiler) Cpu.Recompiler->RetranslateAt(a);
        }
    Cpu.BreakFlags = anyExec ? flags.data() : nullptr;
    UnwrapWatchedPages();
    if (anyWatch) WrapWatchedPages();
    WatchesActive = anyWatch;
    Cpu.Stepping = WatchesActive || StepsLeft >= 0 || OutActive;
}

uint8_t TMonitor::WatchedRead(void* object, uint32_t address, uint32_t page) {
    auto& w = *static_cast<TWatchedRead*>(object);
    w.Monitor->NoteAccess(uint16_t(address), CheckLoad);
    return w.Original.Function(w.Original.Object, address, page);
}

void TMonitor::WatchedWrite(void* object, uint32_t address, uint8_t value) {
    auto& w = *static_cast<TWatchedWrite*>(object);
    w.Monitor->NoteAccess(uint16_t(address), CheckStore);
    w.Original.Function(w.Original.Object, address, value);
}

void TMonitor::WrapWatchedPages() {
    bool readPage[257] = {}, writePage[257] = {};
    for (const TCheckpoint& c : Items) {
        if (!c.Enabled) continue;
        for (uint32_t page = c.Start >> 8; page <= uint32_t(c.End >> 8); page++) {
            if (c.Operations & CheckLoad) readPage[page] = true;
            if (c.Operations & CheckStore) writePage[page] = true;
        }
    }
    readPage[256] = readPage[0];
    writePage[256] = writePage[0];
    for (auto& row : C64Machine.Memory->AllReadRows())
        for (uint32_t page = 0; page < kHandlerPages; page++) {
            if (!readPage[page]) continue;
            auto wrapped = std::make_unique<TWatchedRead>(TWatchedRead{this, row[page]});
            row[page] = {WatchedRead, wrapped.get(), nullptr};
            WrappedReadAt.push_back(&row[page]);
            WrappedReads.push_back(std::move(wrapped));
        }
    for (auto& row : C64Machine.Memory->AllWriteRows())
        for (uint32_t page = 0; page < kHandlerPages; page++) {
            if (!writePage[page]) continue;
            auto wrapped = std::make_unique<TWatchedWrite>(TWatchedWrite{this, row[page]});
            row[page] = {WatchedWrite, wrapped.get(), nullptr};
            WrappedWriteAt.push_back(&row[page]);
            WrappedWrites.push_back(std::move(wrapped));
        }
}

// Puts the original entries back, unless the machine made its rows anew (a reset) meanwhile.
void TMonitor::UnwrapWatchedPages() {
    for (size_t i = WrappedReadAt.size(); i-- > 0;)
        if (WrappedReadAt[i]->Object == WrappedReads[i].get()) *WrappedReadAt[i] = WrappedReads[i]->Original;
    for (size_t i = WrappedWriteAt.size(); i-- > 0;)
        if (WrappedWriteAt[i]->Object == WrappedWrites[i].get())
            *WrappedWriteAt[i] = WrappedWrites[i]->Original;
    WrappedReadAt.clear();
    WrappedReads.clear();
    WrappedWriteAt.clear();
    WrappedWrites.clear();
}

uint32_t TMonitor::Evaluate(const TOperand& o) {
    switch (o.Kind) {
    case TOperand::Constant: return o.Value;
    case TOperand::Register: return GetRegister(o.Which);
    case TOperand::Memory: return Read(TMemorySpace::Cpu, uint16_t(o.Value));
    }
    return 0;
}

// Whether checkpoint c stops at this access: enabled, in range, its condition true; it then counts
// a hit, and its ignore count passes the hit over.
bool TMonitor::Holds(TCheckpoint& c, uint16_t address, uint8_t operation) {
    if (!c.Enabled || !(c.Operations & operation) || address < c.Start || address > c.End) return false;
    if (c.HasCondition) {
        const uint32_t l = Evaluate(c.Condition.Left), r = Evaluate(c.Condition.Right);
        bool holds = false;
        switch (c.Condition.Compare) {
        case TCompare::Equal: holds = l == r; break;
        case TCompare::NotEqual: holds = l != r; break;
        case TCompare::Less: holds = l < r; break;
        case TCompare::Greater: holds = l > r; break;
        case TCompare::LessEqual: holds = l <= r; break;
        case TCompare::GreaterEqual: holds = l >= r; break;
        }
        if (!holds) return false;
    }
    c.HitCount++;
    if (c.IgnoreCount > 0) {
        c.IgnoreCount--;
        return false;
    }
    return c.Stop;
}

void TMonitor::NoteAccess(uint16_t address, uint8_t operation) {
    if (Quiet || WatchHit) return;
    Quiet = true; // a condition's memory read is no access
    for (TCheckpoint& c : Items)
        if (Holds(c, address, operation)) {
            WatchHit = true;
            PendingWatch = {TStopReport::Checkpoint, c.Number, Instruction, address, operation};
            break;
        }
    Quiet = false;
}

// The zero-page bytes the instruction at the PC will read or write without a handler: its operand
// in the zero-page modes, the pointer of the indirect ones.
void TMonitor::NoteZeroPageAccesses(const TCPU& cpu, uint8_t opcode) {
    const TOpcodeInfo& info = OpcodeTable[opcode];
    const uint8_t operand = Read(TMemorySpace::Cpu, uint16_t(cpu.PC + 1));
    uint32_t address = operand;
    switch (info.Mode) {
    case TAddressMode::ZeroPage: break;
    case TAddressMode::ZeroPageX: address = (operand + cpu.X) & 0xFF; break;
    case TAddressMode::ZeroPageY: address = (operand + cpu.Y) & 0xFF; break;
    case TAddressMode::IndirectX:
    case TAddressMode::IndirectY: {
        const uint32_t pointer = info.Mode == TAddressMode::IndirectX ? (operand + cpu.X) & 0xFF : operand;
        for (uint32_t a : {pointer, (pointer + 1) & 0xFF})
            if (a >= 2) NoteAccess(uint16_t(a), CheckLoad);
        return;
    }
    default: return;
    }
    if (address < 2) return; // the port goes through its handler
    if (info.Access == TMemoryAccess::Read || info.Access == TMemoryAccess::ReadModifyWrite)
        NoteAccess(uint16_t(address), CheckLoad);
    if (info.Access == TMemoryAccess::Write || info.Access == TMemoryAccess::ReadModifyWrite)
        NoteAccess(uint16_t(address), CheckStore);
}

// ---------------------------------------------------------------- running

void TMonitor::FinishStop(TStopReport::TKind kind, uint32_t number, uint8_t operation, uint16_t access) {
    Report = {kind, number, Instruction, access, operation};
    StepsLeft = -1;
    OverReturn = -1;
    OutActive = OutReturned = false;
    Cpu.Stepping = WatchesActive;
}

bool TMonitor::StopBefore(TCPU& cpu) {
    const uint16_t pc = cpu.PC;
    if (WatchHit) {
        WatchHit = false;
        const TStopReport hit = PendingWatch;
        const TCheckpoint* c = Find(hit.Number);
        if (c && c->Temporary) DeleteCheckpoint(hit.Number);
        Instruction = hit.Instruction;
        FinishStop(TStopReport::Checkpoint, hit.Number, hit.Operation, hit.AccessAddress);
        return true;
    }
    Instruction = pc;
    if (OutActive && OutReturned) {
        FinishStop(TStopReport::Return, 0, 0, pc);
        return true;
    }
    const bool pass = PassOnce == pc;
    PassOnce = -1;
    if (!pass && cpu.BreakFlags && cpu.BreakFlags[pc])
        for (TCheckpoint& c : Items)
            if (Holds(c, pc, CheckExec)) {
                const uint32_t number = c.Number;
                if (c.Temporary) DeleteCheckpoint(number);
                FinishStop(TStopReport::Checkpoint, number, CheckExec, pc);
                return true;
            }
    const uint8_t opcode = Read(TMemorySpace::Cpu, pc);
    if (StepsLeft >= 0) {
        const bool inCall = OverReturn >= 0 && !(pc == OverReturn && cpu.S >= OverStack);
        if (!inCall) {
            OverReturn = -1;
            if (StepsLeft == 0) {
                FinishStop(TStopReport::Step, 0, 0, pc);
                return true;
            }
            StepsLeft--;
            if (StepOver && opcode == 0x20) {
                OverReturn = (pc + 3) & 0xFFFF;
                OverStack = cpu.S;
            }
        }
    }
    if (OutActive && (opcode == 0x60 || opcode == 0x40) && cpu.S >= OutStack) OutReturned = true;
    if (WatchesActive) NoteZeroPageAccesses(cpu, opcode); // the instruction runs now
    return false;
}

void TMonitor::Stop() {
    Cpu.Stopped = 1;
    Instruction = Cpu.PC;
    FinishStop(TStopReport::None, 0, 0, Cpu.PC);
}

void TMonitor::Resume() {
    PassOnce = Cpu.PC;
    WatchHit = false;
    Report = {};
    Cpu.Stopped = 0;
}

void TMonitor::Step(uint32_t count, bool overCalls) {
    StepsLeft = std::max<uint32_t>(count, 1);
    StepOver = overCalls;
    OverReturn = -1;
    Cpu.Stepping = 1;
    Resume();
}

void TMonitor::StepOut() {
    OutActive = true;
    OutReturned = false;
    OutStack = Cpu.S;
    Cpu.Stepping = 1;
    Resume();
}

void TMonitor::RunTo(uint16_t address) {
    AddCheckpoint(address, address, CheckExec, true, true);
    Resume();
}

bool TMonitor::RunUntilStopped(uint64_t maxLines) {
    for (uint64_t i = 0; i < maxLines && !Cpu.Stopped && !C64Machine.ExitRequested; i++)
        C64Machine.RunLine();
    return Cpu.Stopped != 0;
}

void TMonitor::ResetMachine() {
    const uint8_t stopped = Cpu.Stopped;
    // The reset makes the handler rows anew: the wrapped entries are gone with them.
    WrappedReadAt.clear();
    WrappedReads.clear();
    WrappedWriteAt.clear();
    WrappedWrites.clear();
    C64Machine.Reset();
    Refresh();
    Cpu.Stopped = stopped;
}

bool TMonitor::SaveSnapshot(const std::string& path, bool onlySnapshots, std::string& problem) {
    if (onlySnapshots && !NewFileOrSnapshot(path)) {
        problem = path + " exists and is no snapshot: it is not replaced";
        return false;
    }
    return ::SaveSnapshot(C64Machine, path, problem);
}

bool TMonitor::LoadSnapshot(const std::string& path, std::string& problem, std::string& warning) {
    const uint8_t stopped = Cpu.Stopped;
    // A load makes the handler rows anew, a refused one may not: the watched entries are put back
    // first and wrapped again after.
    UnwrapWatchedPages();
    const bool loaded = ::LoadSnapshot(C64Machine, path, problem, warning);
    Refresh();
    Cpu.Stopped = stopped;
    return loaded;
}

// ---------------------------------------------------------------- registers and memory

uint16_t TMonitor::GetRegister(TRegister r) const {
    switch (r) {
    case TRegister::A: return Cpu.A;
    case TRegister::X: return Cpu.X;
    case TRegister::Y: return Cpu.Y;
    case TRegister::PC: return Cpu.PC;
    case TRegister::SP: return Cpu.S;
    case TRegister::FLAGS: return uint8_t(Cpu.P | Flag5);
    }
    return 0;
}

void TMonitor::SetRegister(TRegister r, uint16_t value) {
    switch (r) {
    case TRegister::A: Cpu.A = uint8_t(value); break;
    case TRegister::X: Cpu.X = uint8_t(value); break;
    case TRegister::Y: Cpu.Y = uint8_t(value); break;
    case TRegister::PC: Cpu.PC = value; break;
    case TRegister::SP: Cpu.S = uint8_t(value); break;
    case TRegister::FLAGS: Cpu.P = uint8_t(value | Flag5); break;
    }
}

namespace {
bool IOVisible(const TCPU& cpu, uint16_t address) {
    return PLAReadRow[cpu.Configuration | 0x40][address >> 12] == ChipIO;
}
} // namespace

// An I/O register as it stands, with no chip seeing the read.
uint8_t TMonitor::PeekIO(uint16_t address) {
    TC64Core& m = C64Machine;
    const uint32_t n = (address >> 8) & 0x0F;
    if (n < 4) return m.VIC->Registers[address & 0x3F];
    if (n < 8) {
        switch (address & 0x1F) {
        case 0x1B: return uint8_t(m.SID->Osc3Copy >> 4);
        case 0x1C: return uint8_t(m.SID->Voice[2].EnvelopeCounter);
        default: return m.SID->BusValue;
        }
    }
    if (n < 12) return uint8_t((m.VIC->ColorRAM[address & 0x3FF] & 0x0F) | (m.VIC->LastBusValue & 0xF0));
    if (n == 12 || n == 13) {
        TCIA& cia = n == 12 ? static_cast<TCIA&>(*m.CIA1) : *m.CIA2;
        const uint32_t index = address & 0x0F;
        if (const uint8_t* direct = cia.DirectRegister(index)) return *direct;
        if (index == 0x0D) return cia.Core.InterruptData;
        if (index >= 8 && index <= 0x0B)
            return cia.ClockLatched ? cia.ClockLatch[index - 8] : cia.Clock[index - 8];
        return cia.ReadRegister(index); // ports, timers, control: reading changes nothing
    }
    return m.VIC->LastBusValue;
}

uint8_t TMonitor::Read(TMemorySpace space, uint16_t address, bool sideEffects) {
    TC64Core& m = C64Machine;
    switch (space) {
    case TMemorySpace::Ram: return Cpu.Ram[address];
    case TMemorySpace::Rom:
        if (address >= 0xA000 && address < 0xC000) return m.BasicRom[address & 0x1FFF];
        if (address >= 0xD000 && address < 0xE000) return m.CharacterRom[address & 0x0FFF];
        if (address >= 0xE000) return m.KernalRom[address & 0x1FFF];
        return Cpu.Ram[address];
    case TMemorySpace::IO:
        if (address >= 0xD000 && address < 0xE000 && !(sideEffects && IOVisible(Cpu, address)))
            return PeekIO(address);
        [[fallthrough]];
    case TMemorySpace::Cpu:
        if (sideEffects) {
            Quiet = true;
            const uint8_t v = Cpu.ReadByte(address);
            Quiet = false;
            return v;
        }
        if (address == 0) return Cpu.PortDirectionRead;
        if (address == 1) {
            const uint8_t latch = uint8_t(Cpu.Bit6Latch | Cpu.Bit7Latch | 0x3F);
            return uint8_t(Cpu.PortValue & latch);
        }
        if (IOVisible(Cpu, address)) return PeekIO(address);
        if (const uint8_t* p = ResolveRead(Cpu, address)) return *p;
        return 0; // cartridge space without a cartridge
    }
    return 0;
}

void TMonitor::Write(TMemorySpace space, uint16_t address, uint8_t value) {
    TC64Core& m = C64Machine;
    switch (space) {
    case TMemorySpace::Ram:
        Cpu.Ram[address] = value;
        Cpu.InvalidateAddress(address);
        return;
    case TMemorySpace::Rom:
        if (address >= 0xA000 && address < 0xC000)
            m.BasicRom[address & 0x1FFF] = value;
        else if (address >= 0xD000 && address < 0xE000)
            m.CharacterRom[address & 0x0FFF] = value;
        else if (address >= 0xE000)
            m.KernalRom[address & 0x1FFF] = value;
        else
            Cpu.Ram[address] = value;
        Cpu.InvalidateAddress(address);
        return;
    case TMemorySpace::IO:
        if (address >= 0xD000 && address < 0xE000 && !IOVisible(Cpu, address)) {
            const uint32_t n = (address >> 8) & 0x0F;
            if (n < 4)
                m.VIC->WriteRegister(address & 0x3F, value);
            else if (n < 8)
                m.SID->WriteRegister(address & 0x1F, value);
            else if (n < 12)
                m.VIC->WriteColorRAM(address & 0x3FF, value);
            else if (n == 12)
                m.WriteCIA(*m.CIA1, address & 0x0F, value);
            else if (n == 13)
                m.WriteCIA(*m.CIA2, address & 0x0F, value);
            return;
        }
        [[fallthrough]];
    case TMemorySpace::Cpu:
        Quiet = true;
        Cpu.WriteByte(address, value);
        Quiet = false;
        return;
    }
}

// ---------------------------------------------------------------- code

std::string TMonitor::Disassemble(uint16_t address, uint32_t* length) {
    const TInstructionBytes bytes = {Read(TMemorySpace::Cpu, address),
                                     Read(TMemorySpace::Cpu, uint16_t(address + 1)),
                                     Read(TMemorySpace::Cpu, uint16_t(address + 2))};
    const TOpcodeInfo& info = OpcodeTable[bytes[0]];
    if (length) *length = info.Length;
    std::string line = DisassembleLine(address, bytes);
    // An operand that names a labelled address shows the label.
    uint32_t target = 0;
    char hex[8] = "";
    switch (info.Mode) {
    case TAddressMode::Relative:
        target = (address + 2u + uint32_t(int8_t(bytes[1]))) & 0xFFFF;
        std::snprintf(hex, sizeof hex, "$%04X", target);
        break;
    case TAddressMode::Absolute:
    case TAddressMode::AbsoluteX:
    case TAddressMode::AbsoluteY:
    case TAddressMode::Indirect:
        target = bytes[1] | uint32_t(bytes[2]) << 8;
        std::snprintf(hex, sizeof hex, "$%04X", target);
        break;
    case TAddressMode::ZeroPage:
    case TAddressMode::ZeroPageX:
    case TAddressMode::ZeroPageY:
    case TAddressMode::IndirectX:
    case TAddressMode::IndirectY:
        target = bytes[1];
        std::snprintf(hex, sizeof hex, "$%02X", target);
        break;
    default: break;
    }
    if (hex[0]) {
        if (const std::string* name = Labels.NameAt(uint16_t(target))) {
            const size_t at = line.rfind(hex);
            if (at != std::string::npos) line.replace(at, std::string_view(hex).size(), *name);
        }
    }
    if (const std::string* name = Labels.NameAt(address)) line = "." + *name + ":\n" + line;
    return line;
}

uint32_t TMonitor::Assemble(uint16_t address, const std::string& line, std::string& error) {
    size_t i = 0;
    while (i < line.size() && std::isspace(uint8_t(line[i])))
        i++;
    size_t j = i;
    while (j < line.size() && std::isalpha(uint8_t(line[j])))
        j++;
    std::string name = line.substr(i, j - i);
    for (char& c : name)
        c = char(std::toupper(uint8_t(c)));
    const TMnemonic* mnemonic = FindMnemonic(name);
    if (!mnemonic) {
        error = "Unknown mnemonic: " + name;
        return 0;
    }
    std::string operand = line.substr(j);
    while (!operand.empty() && std::isspace(uint8_t(operand.back())))
        operand.pop_back();
    while (!operand.empty() && std::isspace(uint8_t(operand.front())))
        operand.erase(0, 1);
    TLabels labels;
    for (const auto& [label, value] : Labels.All()) {
        std::string upper = label;
        for (char& c : upper)
            c = char(std::toupper(uint8_t(c)));
        if (labels.Find(upper) == TLabels::kNone) labels.Add(upper, value);
    }
    TAsmMessages messages;
    messages.SetUnknownLocation();
    TTermPtr term;
    if (!operand.empty()) {
        term = ParseTerm(operand, true, messages);
        while (!operand.empty() && std::isspace(uint8_t(operand.front())))
            operand.erase(0, 1);
        if (!term || !messages.Empty() || !operand.empty()) {
            error = messages.Empty() ? "Bad operand" : messages.Text();
            return 0;
        }
        if (const TTerm* unknown = FindUnknownName(term.get(), labels);
            unknown && !IsAccumulatorOperand(*mnemonic, term.get(), labels)) {
            error = "Unknown label: " + unknown->Name;
            return 0;
        }
    }
    const TEncodedInstruction e = EncodeInstruction(*mnemonic, term.get(), address, labels, messages);
    if (!e.Ok) {
        error = messages.Empty() ? "Cannot encode the instruction" : messages.Text();
        while (!error.empty() && (error.back() == '\n' || error.back() == '\r'))
            error.pop_back();
        return 0;
    }
    Write(TMemorySpace::Cpu, address, e.Opcode);
    if (e.Length >= 2) Write(TMemorySpace::Cpu, uint16_t(address + 1), uint8_t(e.Operand));
    if (e.Length == 3) Write(TMemorySpace::Cpu, uint16_t(address + 2), uint8_t(e.Operand >> 8));
    return e.Length;
}
