#include "monitor/text_monitor.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "cpu/opcode_table.h"
#include "machine/c64_core.h"
#include "monitor/condition_text.h"
#include "monitor/disk_files.h"
#include "monitor/monitor.h"
#include "video/vic.h"

namespace {

std::string Hex(uint32_t value, int digits) {
    char text[12];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// The words of a command line; a quoted word keeps its blanks (and loses its quotes). Commas
// separate like blanks.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (std::isspace(uint8_t(line[i])) || line[i] == ','))
            i++;
        if (i >= line.size()) break;
        std::string w;
        if (line[i] == '"') {
            const size_t end = line.find('"', i + 1);
            w = line.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
            i = end == std::string::npos ? line.size() : end + 1;
            w.insert(0, 1, '"'); // marks a quoted word
        } else {
            while (i < line.size() && !std::isspace(uint8_t(line[i])) && line[i] != ',')
                w += line[i++];
        }
        words.push_back(w);
    }
    return words;
}

std::string Lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower(uint8_t(c)));
    return s;
}

// The text after the first `skip` words of line (for conditions and instructions).
std::string Rest(const std::string& line, size_t skip) {
    size_t i = 0;
    for (size_t n = 0; n < skip; n++) {
        while (i < line.size() && std::isspace(uint8_t(line[i])))
            i++;
        while (i < line.size() && !std::isspace(uint8_t(line[i])))
            i++;
    }
    while (i < line.size() && std::isspace(uint8_t(line[i])))
        i++;
    return line.substr(i);
}

bool ReadFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream b;
    b << in.rdbuf();
    bytes = b.str();
    return true;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    return out.write(bytes.data(), std::streamsize(bytes.size())) && out.flush();
}

// A screen code of the upper-case set as text: letters, digits and punctuation; else a dot.
char ScreenChar(uint8_t code) {
    code &= 0x7F;
    if (code == 0) return '@';
    if (code <= 26) return char('A' + code - 1);
    if (code >= 0x20 && code < 0x40) return char(code);
    return '.';
}

// PETSCII (upper case set) as text for the memory dump.
char PetsciiChar(uint8_t c) {
    if (c >= 0x41 && c <= 0x5A) return char(c + 0x20);
    if (c >= 0xC1 && c <= 0xDA) return char(c - 0x80);
    if (c >= 0x20 && c < 0x7F) return char(c);
    return '.';
}

} // namespace

std::string TTextMonitor::Prompt() const {
    if (AssembleAt >= 0) return ".C:" + Hex(uint32_t(AssembleAt), 4) + "  ";
    return "(C:$" + Hex(Monitor.GetRegister(TRegister::PC), 4) + ") ";
}

std::string TTextMonitor::StopText() {
    const TStopReport& stop = Monitor.LastStop();
    std::string out;
    if (stop.Kind == TStopReport::Checkpoint) {
        const char* what = stop.Operation == CheckExec   ? "exec"
                           : stop.Operation == CheckLoad ? "load"
                                                         : "store";
        out +=
            "#" + std::to_string(stop.Number) + " (Stop on " + what + " " + Hex(stop.AccessAddress, 4) + ")";
        if (stop.Operation != CheckExec) out += " by the instruction at $" + Hex(stop.Instruction, 4);
        out += "\n";
    }
    if (Monitor.Machine().CPU->Halted) out += "The processor jammed.\n";
    out += "." + Monitor.Disassemble(Monitor.GetRegister(TRegister::PC)) + "\n";
    NextDisassembly = Monitor.GetRegister(TRegister::PC);
    return out;
}

std::string TTextMonitor::Assemble(uint16_t address, const std::string& text) {
    std::string error;
    const uint32_t length = Monitor.Assemble(address, text, error);
    if (length == 0) {
        AssembleAt = address;
        return error + "\n";
    }
    AssembleAt = (address + length) & 0xFFFF;
    return "";
}

std::string TTextMonitor::Execute(const std::string& line) {
    Running = false;
    const std::vector<std::string> w = Words(line);
    if (AssembleAt >= 0) { // assembly mode: an empty line ends it
        if (w.empty()) {
            AssembleAt = -1;
            return "";
        }
        return Assemble(uint16_t(AssembleAt), line);
    }
    if (w.empty()) return "";
    const std::string command = Lower(w[0]);
    // A number or a label.
    auto value = [&](const std::string& word, uint32_t& out) {
        std::string t = word;
        const int32_t label = Monitor.Labels.Find(t);
        if (label >= 0) return out = uint32_t(label), true;
        uint32_t base = 16;
        if (!t.empty() && t[0] == '$')
            t.erase(0, 1);
        else if (!t.empty() && t[0] == '+')
            base = 10, t.erase(0, 1);
        if (t.empty() || t.size() > 8) return false;
        char* end = nullptr;
        const unsigned long v = std::strtoul(t.c_str(), &end, int(base));
        if (*end || v > 0xFFFF) return false;
        out = uint32_t(v);
        return true;
    };
    auto address = [&](size_t i, uint32_t& out) { return i < w.size() && value(w[i], out); };
    auto quoted = [&](size_t i) { return i < w.size() && !w[i].empty() && w[i][0] == '"'; };
    const std::string bad = "Bad arguments: " + line + "\n";

    if (command == "m" || command == "mem") {
        uint32_t from = HaveMemory ? NextMemory : Monitor.GetRegister(TRegister::PC), to = 0;
        if (w.size() > 1 && !address(1, from)) return bad;
        to = from + 0x7F;
        if (w.size() > 2 && !address(2, to)) return bad;
        if (to < from) return bad;
        std::string out;
        for (uint32_t a = from; a <= to; a += 16) {
            std::string hex, text;
            for (uint32_t i = 0; i < 16 && a + i <= to; i++) {
                const uint8_t b = Monitor.Read(TMemorySpace::Cpu, uint16_t(a + i));
                hex += Hex(b, 2) + (i % 4 == 3 ? "  " : " ");
                text += PetsciiChar(b);
            }
            hex.resize(52, ' ');
            out += ">C:" + Hex(a, 4) + "  " + hex + text + "\n";
        }
        NextMemory = uint16_t(to + 1);
        HaveMemory = true;
        return out;
    }
    if (command == "d" || command == "disass") {
        uint32_t from = HaveDisassembly ? NextDisassembly : Monitor.GetRegister(TRegister::PC), to = 0;
        if (w.size() > 1 && !address(1, from)) return bad;
        const bool ranged = w.size() > 2;
        if (ranged && (!address(2, to) || to < from)) return bad;
        std::string out;
        uint32_t a = from;
        for (int n = 0; ranged ? a <= to : n < 10; n++) {
            uint32_t length = 1;
            out += "." + Monitor.Disassemble(uint16_t(a), &length) + "\n";
            a += length;
            if (a > 0xFFFF) break;
        }
        NextDisassembly = uint16_t(a);
        HaveDisassembly = true;
        return out;
    }
    if (command == "a") {
        uint32_t at = 0;
        if (!address(1, at)) return bad;
        const std::string text = Rest(line, 2);
        if (text.empty()) {
            AssembleAt = int32_t(at);
            return "";
        }
        return Assemble(uint16_t(at), text);
    }
    if (command == "r" || command == "registers") {
        // r A = 10, X = 5 (or A=10 X=5)
        std::string spec = Rest(line, 1);
        for (char& c : spec)
            if (c == '=' || c == ',') c = ' ';
        const std::vector<std::string> parts = Words(spec);
        if (parts.size() % 2) return bad;
        for (size_t i = 0; i < parts.size(); i += 2) {
            static const struct {
                const char* Name;
                TRegister Register;
            } kNames[] = {{"a", TRegister::A},   {"x", TRegister::X},   {"y", TRegister::Y},
                          {"pc", TRegister::PC}, {"sp", TRegister::SP}, {"fl", TRegister::FLAGS}};
            uint32_t v = 0;
            bool known = false;
            for (const auto& n : kNames)
                if (Lower(parts[i]) == n.Name && value(parts[i + 1], v)) {
                    Monitor.SetRegister(n.Register, uint16_t(v));
                    known = true;
                }
            if (!known) return bad;
        }
        const uint8_t p = uint8_t(Monitor.GetRegister(TRegister::FLAGS));
        std::string flags;
        for (int bit = 7; bit >= 0; bit--)
            flags += (p >> bit & 1) ? '1' : '0';
        // The raster line and its cycle, in decimal as VICE shows them.
        char beam[16];
        std::snprintf(beam, sizeof beam, " %03u %03u", unsigned(Monitor.Machine().VIC->RasterLine),
                      unsigned(Monitor.Machine().LineCycle()));
        return "  ADDR A  X  Y  SP 00 01 NV-BDIZC LIN CYC\n.;" + Hex(Monitor.GetRegister(TRegister::PC), 4) +
               " " + Hex(Monitor.GetRegister(TRegister::A), 2) + " " +
               Hex(Monitor.GetRegister(TRegister::X), 2) + " " + Hex(Monitor.GetRegister(TRegister::Y), 2) +
               " " + Hex(Monitor.GetRegister(TRegister::SP), 2) + " " +
               Hex(Monitor.Read(TMemorySpace::Cpu, 0), 2) + " " + Hex(Monitor.Read(TMemorySpace::Cpu, 1), 2) +
               " " + flags + beam + "\n";
    }
    if (command == "g" || command == "goto" || command == "x" || command == "exit") {
        uint32_t at = 0;
        if (command[0] == 'g' && w.size() > 1) {
            if (!address(1, at)) return bad;
            Monitor.SetRegister(TRegister::PC, uint16_t(at));
        }
        Monitor.Resume();
        Running = true;
        HaveMemory = HaveDisassembly = false;
        return "";
    }
    if (command == "z" || command == "step" || command == "n" || command == "next") {
        uint32_t count = 1;
        if (w.size() > 1 && !address(1, count)) return bad;
        Monitor.Step(count, command[0] == 'n');
        Running = true;
        return "";
    }
    if (command == "ret" || command == "return") {
        Monitor.StepOut();
        Running = true;
        return "";
    }
    if (command == "until" || command == "un") {
        uint32_t at = 0;
        if (!address(1, at)) return bad;
        Monitor.RunTo(uint16_t(at));
        Running = true;
        return "";
    }
    if (command == "break" || command == "bk" || command == "watch" || command == "w") {
        const bool watch = command[0] == 'w';
        if (w.size() == 1) {
            std::string out;
            for (const TCheckpoint& c : Monitor.Checkpoints()) {
                std::string ops;
                if (c.Operations & CheckLoad) ops += ops.empty() ? "load" : " load";
                if (c.Operations & CheckStore) ops += ops.empty() ? "store" : " store";
                if (c.Operations & CheckExec) ops += ops.empty() ? "exec" : " exec";
                out += (c.Operations & CheckExec ? "BREAK: " : "WATCH: ") + std::to_string(c.Number) +
                       "  C:$" + Hex(c.Start, 4) + (c.End != c.Start ? "-$" + Hex(c.End, 4) : "") + "  (" +
                       (c.Stop ? "Stop" : "Trace") + " on " + ops + ")" + (c.Enabled ? "" : " disabled") +
                       (c.HitCount ? "  hits " + std::to_string(c.HitCount) : "") + "\n";
            }
            return out.empty() ? "No breakpoints are set\n" : out;
        }
        size_t i = 1;
        uint8_t operations = watch ? (CheckLoad | CheckStore) : CheckExec;
        if (watch && (Lower(w[1]) == "load" || Lower(w[1]) == "store")) {
            operations = Lower(w[1]) == "load" ? CheckLoad : CheckStore;
            i = 2;
        }
        uint32_t from = 0, to = 0;
        if (!address(i, from)) return bad;
        to = from;
        size_t next = i + 1;
        if (next < w.size() && Lower(w[next]) != "if") {
            if (!address(next, to) || to < from) return bad;
            next++;
        }
        TCondition condition;
        const bool conditional = next < w.size();
        if (conditional && (Lower(w[next]) != "if" || !ParseCondition(Rest(line, next + 1), condition)))
            return bad;
        const uint32_t n = Monitor.AddCheckpoint(uint16_t(from), uint16_t(to), operations);
        if (conditional) Monitor.SetCondition(n, condition);
        return std::string(watch ? "WATCH: " : "BREAK: ") + std::to_string(n) + "  C:$" + Hex(from, 4) +
               (to != from ? "-$" + Hex(to, 4) : "") + "\n";
    }
    if (command == "del" || command == "delete" || command == "enable" || command == "disable" ||
        command == "ignore" || command == "cond" || command == "condition") {
        if (w.size() == 1 && command.starts_with("del")) {
            Monitor.DeleteAllCheckpoints();
            return "";
        }
        char* end = nullptr;
        if (w.size() < 2) return bad;
        const unsigned long n = std::strtoul(w[1].c_str(), &end, 10);
        if (*end || !Monitor.FindCheckpoint(uint32_t(n))) return "No such checkpoint: " + w[1] + "\n";
        if (command.starts_with("del")) Monitor.DeleteCheckpoint(uint32_t(n));
        if (command == "enable" || command == "disable")
            Monitor.EnableCheckpoint(uint32_t(n), command == "enable");
        if (command == "ignore") {
            char* e = nullptr;
            const unsigned long count = w.size() > 2 ? std::strtoul(w[2].c_str(), &e, 10) : 0;
            if (w.size() < 3 || *e) return bad;
            Monitor.SetIgnoreCount(uint32_t(n), uint32_t(count));
        }
        if (command.starts_with("cond")) {
            TCondition condition;
            if (w.size() < 4 || Lower(w[2]) != "if" || !ParseCondition(Rest(line, 3), condition)) return bad;
            Monitor.SetCondition(uint32_t(n), condition);
        }
        return "";
    }
    if (command == "l" || command == "load" || command == "bl" || command == "bload") {
        if (!quoted(1) || w.size() < 3 || (w[2] != "0" && w[2] != "8")) return bad;
        std::string bytes, problem;
        if (w[2] == "8") {
            if (!ReadDiskFile(Monitor.Machine(), w[1].substr(1), bytes, problem)) return problem + "\n";
        } else if (!ReadFile(w[1].substr(1), bytes)) {
            return "Cannot read " + w[1].substr(1) + "\n";
        }
        const bool binary = command[0] == 'b';
        uint32_t at = 0;
        size_t skip = 0;
        if (!binary) {
            if (bytes.size() < 2) return "Not a program file: " + w[1].substr(1) + "\n";
            at = uint8_t(bytes[0]) | uint32_t(uint8_t(bytes[1])) << 8;
            skip = 2;
        }
        if (w.size() > 3 && !address(3, at)) return bad;
        if (binary && w.size() < 4) return bad;
        const size_t count = std::min<size_t>(bytes.size() - skip, 0x10000 - at);
        for (size_t i = 0; i < count; i++)
            Monitor.Write(TMemorySpace::Ram, uint16_t(at + i), uint8_t(bytes[skip + i]));
        return "Loading " + w[1].substr(1) + " from $" + Hex(at, 4) + " to $" +
               Hex(uint32_t(at + count - 1), 4) + "\n";
    }
    if (command == "s" || command == "save" || command == "bs" || command == "bsave") {
        uint32_t from = 0, to = 0;
        if (!quoted(1) || w.size() < 5 || (w[2] != "0" && w[2] != "8") || !address(3, from) ||
            !address(4, to) || to < from)
            return bad;
        std::string bytes;
        if (command[0] != 'b') bytes = {char(from & 0xFF), char(from >> 8)};
        for (uint32_t a = from; a <= to; a++)
            bytes.push_back(char(Monitor.Read(TMemorySpace::Cpu, uint16_t(a))));
        std::string problem;
        if (w[2] == "8") {
            if (!WriteDiskFile(Monitor.Machine(), w[1].substr(1), bytes, problem)) return problem + "\n";
        } else if (!WriteFile(w[1].substr(1), bytes)) {
            return "Cannot write " + w[1].substr(1) + "\n";
        }
        return "Saving " + w[1].substr(1) + " from $" + Hex(from, 4) + " to $" + Hex(to, 4) + "\n";
    }
    if (command == "ll" || command == "load_labels") {
        if (!quoted(1)) return bad;
        std::string error;
        const size_t before = Monitor.Labels.Size();
        if (!Monitor.Labels.LoadFile(w[1].substr(1), error)) return error + "\n";
        return std::to_string(Monitor.Labels.Size() - before) + " labels read" +
               (error.empty() ? "" : "; " + error) + "\n";
    }
    if (command == "screen" || command == "sc") {
        // The text screen where the video chip reads it: bank from CIA 2, matrix from $D018.
        TC64Core& m = Monitor.Machine();
        const uint32_t bank = (3 - (Monitor.Read(TMemorySpace::IO, 0xDD00) & 3)) * 0x4000;
        const uint32_t matrix = bank + ((m.VIC->Registers[0x18] >> 4) & 0x0F) * 0x400;
        std::string out;
        for (uint32_t row = 0; row < 25; row++) {
            std::string text;
            for (uint32_t column = 0; column < 40; column++)
                text += ScreenChar(Monitor.Read(TMemorySpace::Ram, uint16_t(matrix + row * 40 + column)));
            while (!text.empty() && text.back() == ' ')
                text.pop_back();
            out += text + "\n";
        }
        return out;
    }
    if (command == "dump" || command == "undump") {
        if (!quoted(1)) return bad;
        const std::string file = w[1].substr(1);
        std::string problem, warning;
        if (command == "dump")
            return Monitor.SaveSnapshot(file, false, problem) ? "Saved the machine to " + file + "\n"
                                                              : problem + "\n";
        if (!Monitor.LoadSnapshot(file, problem, warning)) return problem + "\n";
        return "Loaded the machine from " + file + (warning.empty() ? "" : "; " + warning) + "\n";
    }
    if (command == "reset") {
        Monitor.ResetMachine();
        return "";
    }
    if (command == "help" || command == "?") {
        return "m d a r g x z n ret until break watch del enable disable ignore cond l s bl bs ll screen "
               "dump undump reset\n";
    }
    return "Unknown command: " + w[0] + "\n";
}
