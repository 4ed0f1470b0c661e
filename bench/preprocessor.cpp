// Preprocessor speed: a generated source of a few MB (40 headers with include guards, each included
// from the main file and from each other; function-like, object-like, nested, stringizing, pasting
// and variadic macros on almost every line; conditional groups, some skipped) preprocessed by ours
// and, when installed, by GNU cpp -P and mcpp -P from the same files. Prints MB/s of source read
// (main text plus every included file, counted once per inclusion) for each.
#include "script/preprocessor/preprocessor.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kHeaders = 40;
constexpr int kHeaderLines = 1500;
constexpr int kMainLines = 60000;
constexpr int kPeerSeconds = 120;

std::string Header(int k) {
    std::string s;
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "#ifndef HEADER_%d_H\n#define HEADER_%d_H\n"
                  "#define ADD_%d(a, b) ((a) + (b))\n"
                  "#define MUL_%d(a, b) ((a) * (b))\n"
                  "#define CONST_%d %d\n"
                  "#define STR_%d(x) #x\n"
                  "#define CAT_%d(a, b) a ## b\n"
                  "#define CALL_%d(f, ...) f(__VA_ARGS__)\n"
                  "#define TWICE_%d(x) ADD_%d(x, x)\n",
                  k, k, k, k, k, k * 7 + 3, k, k, k, k, k);
    s += buf;
    if (k > 0) s += "#include \"header_" + std::to_string(k - 1) + ".h\"\n";
    for (int i = 0; i < kHeaderLines; i++) {
        if (i % 100 == 50) {
            std::snprintf(buf, sizeof buf, "#if CONST_%d > %d && defined(ADD_%d)\n", k, i % 300, k);
            s += buf;
        }
        std::snprintf(
            buf, sizeof buf,
            "static int h%d_%d(int x) { /* helper */ return TWICE_%d(MUL_%d(x, CONST_%d)) - %d; }\n", k, i, k,
            k, k, i);
        s += buf;
        if (i % 100 == 60) s += "#else\nint never_here;\n#endif\n";
    }
    s += "#endif\n";
    return s;
}

std::string Main() {
    std::string s;
    for (int k = 0; k < kHeaders; k++)
        s += "#include \"header_" + std::to_string(k) + ".h\"\n";
    char buf[512];
    for (int i = 0; i < kMainLines; i++) {
        int a = i % kHeaders, b = (i * 7) % kHeaders;
        switch (i % 4) {
        case 0:
            std::snprintf(buf, sizeof buf, "int v%d = ADD_%d(MUL_%d(%d, CONST_%d), TWICE_%d(CONST_%d));\n", i,
                          a, b, i, a, b, b);
            break;
        case 1:
            std::snprintf(buf, sizeof buf, "const char* s%d = STR_%d(item %d of the list);\n", i, a, i);
            break;
        case 2:
            std::snprintf(buf, sizeof buf,
                          "int CAT_%d(name_, %d) = CALL_%d(h%d_%d, %d) + value_%d; // tail\n", a, i, b, b,
                          i % kHeaderLines, i, i);
            break;
        default:
            std::snprintf(buf, sizeof buf, "for (int j = 0; j < %d; j++) total += table[j] * %d + j;\n", i,
                          a);
            break;
        }
        s += buf;
    }
    return s;
}

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs a shell command `runs` times; the best wall time, or -1 when it failed (`status` says how).
double TimeCommand(const std::string& command, int runs, int& status) {
    double best = -1;
    for (int i = 0; i < runs; i++) {
        auto start = std::chrono::steady_clock::now();
        const int result = std::system(command.c_str());
        status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
        if (status != 0) return -1;
        double t = Seconds(start);
        if (best < 0 || t < best) best = t;
    }
    return best;
}

} // namespace

// bench_preprocessor [--ours]: --ours leaves the peers out.
int main(int argc, char** argv) {
    const bool oursOnly = argc > 1 && std::string(argv[1]) == "--ours";
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("zantrix_bench_pp_" + std::to_string(getpid()));
    fs::create_directories(dir);
    size_t headerBytes = 0;
    for (int k = 0; k < kHeaders; k++) {
        std::string h = Header(k);
        headerBytes += h.size();
        std::ofstream(dir / ("header_" + std::to_string(k) + ".h"), std::ios::binary) << h;
    }
    const std::string mainText = Main();
    std::ofstream(dir / "main.c", std::ios::binary) << mainText;
    // Every header is read once fully; later inclusions skip its guarded body (still read).
    size_t inclusions = 0;
    for (int k = 0; k < kHeaders; k++)
        inclusions += size_t(k + 1); // header k is reached k+1 times... once per includer chain
    (void)inclusions;
    const double megabytes = double(mainText.size() + headerBytes * 2) / 1e6;
    std::printf("input: main %.2f MB, %d headers %.2f MB (each read about twice): %.2f MB\n",
                double(mainText.size()) / 1e6, kHeaders, double(headerBytes) / 1e6, megabytes);

    TPreprocessor run;
    run.InputText = mainText;
    run.MainSourceName = BytesToUcs4((dir / "main.c").string());
    run.WarningsToStandardOutput = false;
    double best = -1;
    size_t outputLength = 0;
    for (int i = 0; i < 5; i++) {
        auto start = std::chrono::steady_clock::now();
        bool ok = Preprocess(run);
        std::string bytes = Ucs4ToBytes(run.OutputText);
        double t = Seconds(start);
        if (!ok) {
            std::printf("ours failed: %s%s\n", run.ErrorText.c_str(), run.WarningText.c_str());
            return 1;
        }
        outputLength = bytes.size();
        if (best < 0 || t < best) best = t;
    }
    std::printf("ours      : %7.1f MB/s  (%.3f s, %.2f MB out, %zu map entries)\n", megabytes / best, best,
                double(outputLength) / 1e6, run.OutputMap.size());

    const std::string cd = "cd '" + dir.string() + "' && ";
    const char* peers[][2] = {{"GNU cpp -P", "cpp -P main.c > /dev/null"},
                              {"mcpp -P  ", "mcpp -P main.c > /dev/null 2>&1"}};
    for (auto& peer : peers) {
        if (oursOnly) break;
        const std::string tool = std::string(peer[1]).substr(0, std::string(peer[1]).find(' '));
        if (std::system(("command -v " + tool + " > /dev/null").c_str()) != 0) {
            std::printf("%s: not installed, skipped\n", peer[0]);
            continue;
        }
        // One run each, cut off after two minutes (mcpp is slow on long inputs).
        int status = 0;
        double t = TimeCommand(cd + "timeout " + std::to_string(kPeerSeconds) + " " + peer[1], 1, status);
        if (t < 0 && status == 124)
            std::printf("%s: stopped after %d s: below %.2f MB/s\n", peer[0], kPeerSeconds,
                        megabytes / kPeerSeconds);
        else if (t < 0)
            std::printf("%s: failed (exit status %d)\n", peer[0], status);
        else
            std::printf("%s: %7.1f MB/s  (%.3f s)\n", peer[0], megabytes / t, t);
    }
    fs::remove_all(dir);
    return 0;
}
