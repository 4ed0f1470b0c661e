#include "monitor/binary_monitor.h"

#include "loaders/program_loader.h"
#include "machine/c64_core.h"
#include "monitor/condition_text.h"
#include "monitor/monitor.h"
#include "video/vic.h"

using namespace binmon;

namespace {
struct TRegisterName {
    uint8_t Id;
    const char* Name;
    uint8_t Bits;
};
constexpr TRegisterName kRegisters[] = {
    {0x00, "A", 8},  {0x01, "X", 8},    {0x02, "Y", 8},    {0x03, "PC", 16}, {0x04, "SP", 8},
    {0x05, "FL", 8}, {0x35, "LIN", 16}, {0x36, "CYC", 16}, {0x37, "00", 8},  {0x38, "01", 8}};
constexpr const char* kBanks[] = {"default", "cpu", "ram", "rom", "io"};
constexpr uint16_t kBankIds[] = {0, 0, 1, 2, 3};

bool BankSpace(uint32_t bank, TMemorySpace& space) {
    static constexpr TMemorySpace kSpaces[] = {TMemorySpace::Cpu, TMemorySpace::Ram, TMemorySpace::Rom,
                                               TMemorySpace::IO};
    if (bank >= std::size(kSpaces)) return false;
    space = kSpaces[bank];
    return true;
}
} // namespace

void TBinaryMonitor::Connected() {
    Reader = TRequestReader();
    Running = !Monitor.Stopped();
}

void TBinaryMonitor::Disconnected() {
    Reader = TRequestReader();
    if (Monitor.Stopped()) RunOn();
}

std::string TBinaryMonitor::Receive(std::string_view bytes) {
    Reader.Feed(bytes);
    std::string out;
    TRequest r;
    while (Reader.Next(r)) {
        if (r.Fault != ErrorNone) {
            out += Frame(r.Command, r.Fault, r.Id, {});
            continue;
        }
        if (!Monitor.Stopped()) Monitor.Stop();
        Running = false;
        out += Handle(r);
    }
    return out;
}

std::string TBinaryMonitor::CheckpointBody(uint32_t number, bool hit) {
    const TCheckpoint* c = Monitor.FindCheckpoint(number);
    std::string b;
    if (!c) return b;
    Put32(b, c->Number);
    Put8(b, hit);
    Put16(b, c->Start);
    Put16(b, c->End);
    Put8(b, c->Stop);
    Put8(b, c->Enabled);
    Put8(b, c->Operations);
    Put8(b, c->Temporary);
    Put32(b, c->HitCount);
    Put32(b, c->IgnoreCount);
    Put8(b, c->HasCondition);
    Put8(b, 0); // memory space: the computer
    return b;
}

std::string TBinaryMonitor::RegistersBody() {
    std::string b;
    Put16(b, uint32_t(std::size(kRegisters)));
    for (const TRegisterName& r : kRegisters) {
        Put8(b, 3);
        Put8(b, r.Id);
        uint16_t v = 0;
        switch (r.Id) {
        case 0x00: v = Monitor.GetRegister(TRegister::A); break;
        case 0x01: v = Monitor.GetRegister(TRegister::X); break;
        case 0x02: v = Monitor.GetRegister(TRegister::Y); break;
        case 0x03: v = Monitor.GetRegister(TRegister::PC); break;
        case 0x04: v = Monitor.GetRegister(TRegister::SP); break;
        case 0x05: v = Monitor.GetRegister(TRegister::FLAGS); break;
        case 0x35: v = Monitor.Machine().VIC->RasterLine; break; // the raster line and its cycle
        case 0x36: v = uint16_t(Monitor.Machine().LineCycle()); break;
        case 0x37: v = Monitor.Read(TMemorySpace::Cpu, 0); break;
        case 0x38: v = Monitor.Read(TMemorySpace::Cpu, 1); break;
        }
        Put16(b, v);
    }
    return b;
}

std::string TBinaryMonitor::StoppedEvents() {
    std::string out;
    const TStopReport& stop = Monitor.LastStop();
    if (stop.Kind == TStopReport::Checkpoint) {
        const std::string body = CheckpointBody(stop.Number, true);
        if (!body.empty()) out += Frame(EventCheckpoint, ErrorNone, kEventId, body);
    }
    out += Frame(EventRegisters, ErrorNone, kEventId, RegistersBody());
    std::string pc;
    Put16(pc, Monitor.GetRegister(TRegister::PC));
    out += Frame(EventStopped, ErrorNone, kEventId, pc);
    return out;
}

std::string TBinaryMonitor::Events() {
    if (Running && Monitor.Machine().CPU->Halted != 0 && !Monitor.Stopped()) {
        Monitor.Stop();
        Running = false;
        std::string pc;
        Put16(pc, Monitor.GetRegister(TRegister::PC));
        return Frame(EventJam, ErrorNone, kEventId, pc);
    }
    if (!Running && !Monitor.Stopped()) Running = true; // resumed by another front end
    if (!Running || !Monitor.Stopped()) return {};
    Running = false;
    return StoppedEvents();
}

void TBinaryMonitor::RunOn() {
    Monitor.Resume();
    Running = true;
}

std::string TBinaryMonitor::Handle(const TRequest& r) {
    const std::string_view b = r.Body;
    auto answer = [&](std::string_view body = {}) { return Frame(r.Command, ErrorNone, r.Id, body); };
    auto fail = [&](TError e) { return Frame(r.Command, e, r.Id, {}); };
    auto need = [&](size_t n) { return b.size() >= n; };

    switch (r.Command) {
    case CmdMemoryGet:
    case CmdMemorySet: {
        if (!need(8)) return fail(ErrorLength);
        const bool sideEffects = Get8(b, 0) != 0;
        const uint32_t start = Get16(b, 1), end = Get16(b, 3);
        if (Get8(b, 5) != 0) return fail(ErrorInvalidMemspace);
        TMemorySpace space;
        if (!BankSpace(Get16(b, 6), space) || end < start) return fail(ErrorParameter);
        const uint32_t count = end - start + 1;
        if (r.Command == CmdMemorySet) {
            if (b.size() != 8 + count) return fail(ErrorLength);
            for (uint32_t i = 0; i < count; i++)
                Monitor.Write(space, uint16_t(start + i), uint8_t(b[8 + i]));
            return answer();
        }
        std::string out;
        Put16(out, count);
        for (uint32_t i = 0; i < count; i++)
            out.push_back(char(Monitor.Read(space, uint16_t(start + i), sideEffects)));
        return answer(out);
    }
    case CmdCheckpointGet: {
        if (!need(4)) return fail(ErrorLength);
        const std::string body = CheckpointBody(Get32(b, 0), false);
        return body.empty() ? fail(ErrorObjectMissing) : answer(body);
    }
    case CmdCheckpointSet: {
        if (!need(8)) return fail(ErrorLength);
        const uint8_t operations = uint8_t(Get8(b, 6));
        if (operations == 0 || (operations & ~7u) || (b.size() > 8 && Get8(b, 8) != 0))
            return fail(b.size() > 8 && Get8(b, 8) != 0 ? ErrorInvalidMemspace : ErrorParameter);
        const uint32_t n = Monitor.AddCheckpoint(uint16_t(Get16(b, 0)), uint16_t(Get16(b, 2)), operations,
                                                 Get8(b, 4) != 0, Get8(b, 7) != 0);
        if (Get8(b, 5) == 0) Monitor.EnableCheckpoint(n, false);
        return Frame(EventCheckpoint, ErrorNone, r.Id, CheckpointBody(n, false));
    }
    case CmdCheckpointDelete:
        if (!need(4)) return fail(ErrorLength);
        return Monitor.DeleteCheckpoint(Get32(b, 0)) ? answer() : fail(ErrorObjectMissing);
    case CmdCheckpointList: {
        std::string out;
        for (const TCheckpoint& c : Monitor.Checkpoints())
            out += Frame(EventCheckpoint, ErrorNone, r.Id, CheckpointBody(c.Number, false));
        std::string count;
        Put32(count, uint32_t(Monitor.Checkpoints().size()));
        return out + answer(count);
    }
    case CmdCheckpointToggle:
        if (!need(5)) return fail(ErrorLength);
        return Monitor.EnableCheckpoint(Get32(b, 0), Get8(b, 4) != 0) ? answer() : fail(ErrorObjectMissing);
    case CmdConditionSet: {
        if (!need(5) || b.size() < 5 + Get8(b, 4)) return fail(ErrorLength);
        if (!Monitor.FindCheckpoint(Get32(b, 0))) return fail(ErrorObjectMissing);
        TCondition condition;
        if (!ParseCondition(b.substr(5, Get8(b, 4)), condition)) return fail(ErrorParameter);
        Monitor.SetCondition(Get32(b, 0), condition);
        return answer();
    }
    case CmdRegistersGet:
        if (!need(1)) return fail(ErrorLength);
        if (Get8(b, 0) != 0) return fail(ErrorInvalidMemspace);
        return answer(RegistersBody());
    case CmdRegistersSet: {
        if (!need(3)) return fail(ErrorLength);
        if (Get8(b, 0) != 0) return fail(ErrorInvalidMemspace);
        const uint32_t count = Get16(b, 1);
        size_t at = 3;
        // Checked whole before anything is set.
        for (uint32_t i = 0; i < count; i++) {
            if (at >= b.size() || Get8(b, at) < 3 || at + 1 + Get8(b, at) > b.size())
                return fail(ErrorLength);
            bool known = false;
            for (const TRegisterName& n : kRegisters)
                known |= n.Id == Get8(b, at + 1);
            if (!known) return fail(ErrorObjectMissing);
            at += 1 + Get8(b, at);
        }
        at = 3;
        for (uint32_t i = 0; i < count; i++) {
            const uint16_t v = uint16_t(Get16(b, at + 2));
            switch (Get8(b, at + 1)) {
            case 0x00: Monitor.SetRegister(TRegister::A, v); break;
            case 0x01: Monitor.SetRegister(TRegister::X, v); break;
            case 0x02: Monitor.SetRegister(TRegister::Y, v); break;
            case 0x03: Monitor.SetRegister(TRegister::PC, v); break;
            case 0x04: Monitor.SetRegister(TRegister::SP, v); break;
            case 0x05: Monitor.SetRegister(TRegister::FLAGS, v); break;
            case 0x35:
            case 0x36: break; // the beam is not moved
            case 0x37: Monitor.Write(TMemorySpace::Cpu, 0, uint8_t(v)); break;
            case 0x38: Monitor.Write(TMemorySpace::Cpu, 1, uint8_t(v)); break;
            }
            at += 1 + Get8(b, at);
        }
        return Frame(CmdRegistersGet, ErrorNone, r.Id, RegistersBody());
    }
    case CmdAdvanceInstructions:
        if (!need(3)) return fail(ErrorLength);
        Monitor.Step(Get16(b, 1), Get8(b, 0) != 0);
        Running = true;
        return answer();
    case CmdExecuteUntilReturn:
        Monitor.StepOut();
        Running = true;
        return answer();
    case CmdKeyboardFeed:
        if (!need(1) || b.size() < 1 + Get8(b, 0)) return fail(ErrorLength);
        Monitor.Machine().KeyFeed.KernalKeys += std::string(b.substr(1, Get8(b, 0)));
        return answer();
    case CmdPing: return answer();
    case CmdBanksAvailable: {
        std::string out;
        Put16(out, uint32_t(std::size(kBanks)));
        for (size_t i = 0; i < std::size(kBanks); i++) {
            const std::string_view name = kBanks[i];
            Put8(out, uint32_t(3 + name.size()));
            Put16(out, kBankIds[i]);
            Put8(out, uint32_t(name.size()));
            out += name;
        }
        return answer(out);
    }
    case CmdRegistersAvailable: {
        if (!need(1)) return fail(ErrorLength);
        if (Get8(b, 0) != 0) return fail(ErrorInvalidMemspace);
        std::string out;
        Put16(out, uint32_t(std::size(kRegisters)));
        for (const TRegisterName& n : kRegisters) {
            const std::string_view name = n.Name;
            Put8(out, uint32_t(3 + name.size()));
            Put8(out, n.Id);
            Put8(out, n.Bits);
            Put8(out, uint32_t(name.size()));
            out += name;
        }
        return answer(out);
    }
    case CmdDisplayGet: {
        if (!need(2)) return fail(ErrorLength);
        if (Get8(b, 1) != 0) return fail(ErrorParameter); // 8-bit colour numbers only
        const TVIC& vic = *Monitor.Machine().VIC;
        std::string out;
        Put32(out, 17);
        Put16(out, TVIC::kFrameWidth);
        Put16(out, TVIC::kFrameHeight);
        Put16(out, 32); // the text window inside the frame (first display line 51, frame row 0 = line 16)
        Put16(out, 35);
        Put16(out, 320);
        Put16(out, 200);
        Put8(out, 8);
        const uint32_t size = uint32_t(TVIC::kFrameWidth * TVIC::kFrameHeight);
        Put32(out, size);
        if (vic.FrameBuffer)
            out.append(reinterpret_cast<const char*>(vic.FrameBuffer), size);
        else
            out.append(size, '\0');
        return answer(out);
    }
    case CmdViceInfo: {
        std::string out;
        Put8(out, 4);
        out += std::string("\x01\x00\x00\x00", 4);
        Put8(out, 4);
        Put32(out, 0);
        return answer(out);
    }
    case CmdPaletteGet: {
        if (!need(1)) return fail(ErrorLength);
        std::string out;
        Put16(out, 16);
        for (const auto& rgb : TVIC::Palette) {
            Put8(out, 3);
            Put8(out, rgb[0]);
            Put8(out, rgb[1]);
            Put8(out, rgb[2]);
        }
        return answer(out);
    }
    case CmdJoyportSet: {
        if (!need(4)) return fail(ErrorLength);
        const uint32_t port = Get16(b, 0);
        if (port != 1 && port != 2) return fail(ErrorParameter);
        // VICE's value: bits set for the directions and fire held; the keypad joystick carries it.
        TC64Core& m = Monitor.Machine();
        m.PortSwap = port == 2 ? 1 : 0;
        m.KeyboardJoystick = uint8_t(~Get16(b, 2) & 0x1F) | 0xE0u;
        return answer();
    }
    case CmdExit: {
        std::string out = answer();
        RunOn();
        std::string pc;
        Put16(pc, Monitor.GetRegister(TRegister::PC));
        return out + Frame(EventResumed, ErrorNone, kEventId, pc);
    }
    case CmdQuit: QuitRequested = true; return answer();
    case CmdReset:
        if (!need(1)) return fail(ErrorLength);
        if (Get8(b, 0) >= 2) return fail(ErrorParameter); // drives: none to reset apart
        Monitor.ResetMachine();
        return answer();
    case CmdAutostart: {
        if (!need(4) || b.size() < 4 + Get8(b, 3)) return fail(ErrorLength);
        const std::string file(b.substr(4, Get8(b, 3)));
        std::string problem;
        Monitor.Resume(); // the load runs the machine up to the prompt
        const bool ok = LoadProgramFile(Monitor.Machine(), file, &problem);
        if (!ok || Get8(b, 0) == 0) Monitor.Stop();
        Running = !Monitor.Stopped();
        return ok ? answer() : fail(ErrorFailure);
    }
    case CmdDump: {
        // Save ROMs, save disks (both flags: a snapshot keeps neither), the file name.
        if (!need(3) || b.size() < 3 + Get8(b, 2)) return fail(ErrorLength);
        const std::string file(b.substr(3, Get8(b, 2)));
        std::string problem;
        if (file.empty() || file.find('\0') != std::string::npos) return fail(ErrorParameter);
        return Monitor.SaveSnapshot(file, true, problem) ? answer() : fail(ErrorFailure);
    }
    case CmdUndump: {
        if (!need(1) || b.size() < 1 + Get8(b, 0)) return fail(ErrorLength);
        const std::string file(b.substr(1, Get8(b, 0)));
        if (file.empty() || file.find('\0') != std::string::npos) return fail(ErrorParameter);
        std::string problem, warning;
        if (!Monitor.LoadSnapshot(file, problem, warning)) return fail(ErrorFailure);
        std::string pc;
        Put16(pc, Monitor.GetRegister(TRegister::PC));
        return answer(pc);
    }
    default: return fail(ErrorCommand);
    }
}
