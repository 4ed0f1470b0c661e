// Assembler speed: a generated 20,000-line program (instructions in every addressing mode,
// labels, branches, forward references, data lines) assembled by ours and, when installed, by
// 64tass from the same program in its syntax. Prints the time per 1,000 lines of both.
#include "assembler/assembler.h"
#include "support/qiva_stream.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

constexpr int kLines = 20000;

struct TPrograms {
    std::string Ours, Peer;
};

// Both spellings of the same program, line for line.
TPrograms Generate() {
    TPrograms p;
    p.Ours = ".START $1000\n.CODE\n";
    p.Peer = "* = $1000\n";
    const char* shapes[] = {"LDA #$%02X",    "STA $%02X",     "LDX $%02X,Y",   "LDA $%02X,X",
                            "STA $C0%02X",   "LDA $C0%02X,X", "STA $C0%02X,Y", "LDA ($%02X,X)",
                            "STA ($%02X),Y", "ADC #$%02X",    "INC $D0%02X",   "ASL $%02X"};
    int lines = 2;
    for (int i = 0; lines < kLines; ++i) {
        char buf[64];
        if (i % 10 == 0) {
            std::snprintf(buf, sizeof buf, "L%d", i);
            p.Ours += std::string(buf) + ":\n";
            p.Peer += std::string(buf) + "\n";
        } else if (i % 10 == 5) {
            std::snprintf(buf, sizeof buf, "BNE L%d", i - 5);
            p.Ours += std::string(buf) + "\n";
            p.Peer += std::string(buf) + "\n";
        } else if (i % 10 == 7) {
            // A forward reference, while the label still comes.
            std::snprintf(buf, sizeof buf, "JSR L%d", lines + 4 < kLines ? i + 3 : i - 7);
            p.Ours += std::string(buf) + "\n";
            p.Peer += std::string(buf) + "\n";
        } else if (i % 10 == 9) {
            std::snprintf(buf, sizeof buf, "%d, $%02X, %d", i & 0xFF, (i * 7) & 0xFF, (i * 3) & 0xFF);
            p.Ours += std::string("DB ") + buf + "\n";
            p.Peer += std::string(".byte ") + buf + "\n";
        } else {
            std::snprintf(buf, sizeof buf, shapes[i % 12], (i * 13) & 0xFF);
            p.Ours += std::string(buf) + "\n";
            p.Peer += std::string(buf) + "\n";
        }
        ++lines;
    }
    return p;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

int main() {
    const TPrograms programs = Generate();
    constexpr int kRuns = 5;

    double best = 1e9;
    int32_t size = 0;
    std::string ours;
    for (int run = 0; run < kRuns; ++run) {
        TQivaStream source, program;
        source.SetText(programs.Ours);
        const auto t0 = std::chrono::steady_clock::now();
        if (!AssembleStreams(&source, &program, "")) {
            std::fprintf(stderr, "assembly failed:\n%s\n", AssemblerErrors().c_str());
            return 1;
        }
        best = std::min(best, Seconds(t0));
        size = program.Size();
        ours = program.GetText();
    }
    std::printf("ours:   %d lines, %d bytes, best of %d: %.2f ms, %.3f ms per 1,000 lines\n", kLines,
                size - 2, kRuns, best * 1e3, best * 1e3 / (kLines / 1000.0));

    if (std::system("command -v 64tass >/dev/null 2>&1") != 0) {
        std::printf("64tass: not installed\n");
        return 0;
    }
    const auto dir = std::filesystem::temp_directory_path() / ("zantrix_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream((dir / "p.s").string()) << programs.Peer;
    const std::string command =
        "64tass -q -o '" + (dir / "p.prg").string() + "' '" + (dir / "p.s").string() + "'";
    double peerBest = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        const auto t0 = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            std::printf("64tass: failed\n");
            break;
        }
        peerBest = std::min(peerBest, Seconds(t0));
    }
    std::ifstream peerFile((dir / "p.prg").string(), std::ios::binary);
    const std::string peer((std::istreambuf_iterator<char>(peerFile)), std::istreambuf_iterator<char>());
    const size_t peerSize = peer.size();
    std::filesystem::remove_all(dir);
    std::printf(
        "64tass: %d lines, %d bytes, best of %d: %.2f ms, %.3f ms per 1,000 lines (process start included)\n",
        kLines, int(peerSize) - 2, kRuns, peerBest * 1e3, peerBest * 1e3 / (kLines / 1000.0));
    std::printf("program files %s\n", peer == ours ? "identical" : "DIFFER");
    return 0;
}
