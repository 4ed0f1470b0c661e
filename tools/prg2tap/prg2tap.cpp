// prg2tap: writes a PRG file to a TAP image as the KERNAL's SAVE puts it on tape.
//
//   prg2tap [--version 0|1|2] [--name NAME] [--basic] IN.prg OUT.tap
//
// The name (default: the file's, upper case, up to 16 characters) is what LOAD"NAME" looks for;
// --basic marks the program as one LOAD puts at BASIC's start (file type 1) instead of at its own
// address (type 3). Exit status 0, or 1 with a message.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "tape/tap_writer.h"

namespace {

int Fail(const std::string& message) {
    std::fprintf(stderr, "prg2tap: %s\n", message.c_str());
    return 1;
}

std::string DefaultName(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    name = name.substr(0, name.find_last_of('.'));
    for (char& c : name)
        c = char(std::toupper(uint8_t(c)));
    return name.substr(0, 16);
}

} // namespace

int main(int argc, char** argv) {
    int version = 1;
    std::string name, in, out;
    uint8_t type = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--version" && i + 1 < argc) {
            version = std::atoi(argv[++i]);
        } else if (arg == "--name" && i + 1 < argc) {
            name = argv[++i];
        } else if (arg == "--basic") {
            type = 1;
        } else if (in.empty()) {
            in = arg;
        } else if (out.empty()) {
            out = arg;
        } else {
            return Fail("usage: prg2tap [--version 0|1|2] [--name NAME] [--basic] IN.prg OUT.tap");
        }
    }
    if (in.empty() || out.empty() || version < 0 || version > 2)
        return Fail("usage: prg2tap [--version 0|1|2] [--name NAME] [--basic] IN.prg OUT.tap");
    std::ifstream file(in, std::ios::binary);
    if (!file) return Fail("cannot read " + in);
    const std::string prg((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (prg.size() < 3 || prg.size() > 0x10002)
        return Fail(in + " is no program (a load address and 1-65536 bytes)");
    const uint16_t start = uint16_t(uint8_t(prg[0]) | uint8_t(prg[1]) << 8);
    if (start + prg.size() - 2 > 0x10000) return Fail(in + " reaches past $FFFF");
    if (name.empty()) name = DefaultName(in);
    const std::string tap =
        TapImageFile(KernalTapePulses({TTapeFile{name, start, prg.substr(2), type}}), uint8_t(version));
    std::ofstream result(out, std::ios::binary | std::ios::trunc);
    result.write(tap.data(), std::streamsize(tap.size()));
    if (!result.flush()) return Fail("cannot write " + out);
    return 0;
}
