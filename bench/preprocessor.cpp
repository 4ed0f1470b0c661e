// Preprocessor speed: a generated source of a few MB (40 headers with include guards, each included
// from the main file and from each other; function-like, object-like, nested, stringizing, pasting
// and variadic macros on almost every line; conditional groups, some skipped) preprocessed by ours
// and, when installed, by GNU cpp -P and mcpp -P from the same files. Prints MB/s of source read
// (main text plus every included file, counted once per inclusion) for each, on the large input
// and on a small one, where mcpp (slow on long inputs) also finishes. Then include-heavy inputs
// beside cpp -P: 4,000 guarded headers, each included twice, a chain of nested includes, and a real
// program with its headers (libpng's pngtest.c: libpng, zlib and the C library's headers, 56 files).
#include "script/preprocessor/preprocessor.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr int kHeaderLines = 1500;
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

std::string Main(int kHeaders, int kMainLines) {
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

// One input size: writes the files, times ours and the peers, removes the files.
void Round(int kHeaders, int kMainLines, bool oursOnly) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("zantrix_bench_pp_" + std::to_string(getpid()));
    fs::create_directories(dir);
    size_t headerBytes = 0;
    for (int k = 0; k < kHeaders; k++) {
        std::string h = Header(k);
        headerBytes += h.size();
        std::ofstream(dir / ("header_" + std::to_string(k) + ".h"), std::ios::binary) << h;
    }
    const std::string mainText = Main(kHeaders, kMainLines);
    std::ofstream(dir / "main.c", std::ios::binary) << mainText;
    // Each header is read twice: once in full, once more (from the next header) as a skipped group.
    const double megabytes = double(mainText.size() + headerBytes * 2) / 1e6;
    std::printf("input: main %.2f MB, %d headers %.2f MB (each read twice): %.2f MB\n",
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
            std::exit(1);
        }
        outputLength = bytes.size();
        if (best < 0 || t < best) best = t;
    }
    std::printf("  ours      : %7.2f MB/s  (%.3f s, %.2f MB out, %zu map entries)\n", megabytes / best, best,
                double(outputLength) / 1e6, run.OutputMap.size());

    const std::string cd = "cd '" + dir.string() + "' && ";
    const char* peers[][2] = {{"GNU cpp -P", "cpp -P main.c > /dev/null"},
                              {"mcpp -P   ", "mcpp -P main.c > /dev/null 2>&1"}};
    for (auto& peer : peers) {
        if (oursOnly) break;
        const std::string tool = std::string(peer[1]).substr(0, std::string(peer[1]).find(' '));
        if (std::system(("command -v " + tool + " > /dev/null").c_str()) != 0) {
            std::printf("  %s: not installed, skipped\n", peer[0]);
            continue;
        }
        // One run each, cut off after two minutes (mcpp is slow on long inputs).
        int status = 0;
        double t = TimeCommand(cd + "timeout " + std::to_string(kPeerSeconds) + " " + peer[1], 1, status);
        if (t < 0 && status == 124)
            std::printf("  %s: stopped after %d s: below %.2f MB/s\n", peer[0], kPeerSeconds,
                        megabytes / kPeerSeconds);
        else if (t < 0)
            std::printf("  %s: failed (exit status %d)\n", peer[0], status);
        else
            std::printf("  %s: %7.2f MB/s  (%.3f s)\n", peer[0], megabytes / t, t);
    }
    fs::remove_all(dir);
}

// Include-heavy inputs, ours against cpp -P only: the files are written, each tool runs `runs`
// times and the best wall time counts (ours in this process, cpp as a process of its own).
void IncludeRound(const char* title, const std::vector<std::pair<std::string, std::string>>& files,
                  const std::string& mainText, bool oursOnly) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("zantrix_bench_pp_" + std::to_string(getpid()));
    fs::create_directories(dir);
    for (const auto& [name, text] : files)
        std::ofstream(dir / name, std::ios::binary) << text;
    std::ofstream(dir / "main.c", std::ios::binary) << mainText;
    TPreprocessor run;
    run.InputText = mainText;
    run.MainSourceName = BytesToUcs4((dir / "main.c").string());
    run.WarningsToStandardOutput = false;
    run.ByteOutput = true; // as the engine asks for it
    double best = -1;
    for (int i = 0; i < 5; i++) {
        auto start = std::chrono::steady_clock::now();
        if (!Preprocess(run)) {
            std::printf("%s: ours failed: %s%s\n", title, run.ErrorText.c_str(), run.WarningText.c_str());
            fs::remove_all(dir);
            return;
        }
        const double t = Seconds(start);
        if (best < 0 || t < best) best = t;
    }
    std::printf("%s (%zu files)\n  ours      : %8.1f ms  (%u files read)\n", title, files.size() + 1,
                best * 1e3, run.FilesRead);
    if (!oursOnly && std::system("command -v cpp > /dev/null") == 0) {
        int status = 0;
        const double t = TimeCommand("cd '" + dir.string() + "' && cpp -P main.c > /dev/null", 3, status);
        if (t < 0)
            std::printf("  GNU cpp -P: failed (exit status %d)\n", status);
        else
            std::printf("  GNU cpp -P: %8.1f ms  ours %.2fx cpp's speed\n", t * 1e3, t / best);
    }
    fs::remove_all(dir);
}

// 4,000 small headers with include guards; the main file includes each, and each includes the one
// before it (so every header is included twice, the second time already guarded).
void GuardedHeaders(int count, bool oursOnly) {
    std::vector<std::pair<std::string, std::string>> files;
    std::string mainText;
    for (int k = 0; k < count; k++) {
        const std::string n = std::to_string(k);
        std::string h = "#ifndef GUARD_" + n + "_H\n#define GUARD_" + n + "_H\n";
        if (k > 0) h += "#include \"g_" + std::to_string(k - 1) + ".h\"\n";
        h += "typedef struct s" + n + " { int a, b; } s" + n + "_t;\nint f" + n + "(s" + n + "_t* p);\n";
        h += "#define VALUE_" + n + " " + n + "\n#endif\n";
        files.emplace_back("g_" + n + ".h", h);
        mainText += "#include \"g_" + n + ".h\"\n";
    }
    mainText += "int main(void) { return VALUE_0; }\n";
    IncludeRound("guarded headers", files, mainText, oursOnly);
}

// A chain of headers each including the next (depth `depth`), included `times` times from main.
void IncludeChain(int depth, int times, bool oursOnly) {
    std::vector<std::pair<std::string, std::string>> files;
    for (int k = 0; k < depth; k++) {
        const std::string n = std::to_string(k);
        std::string h =
            "int chain" + n + "_a;\nstatic int chain" + n + "_f(int x) { return x + " + n + "; }\n";
        if (k + 1 < depth) h += "#include \"c_" + std::to_string(k + 1) + ".h\"\n";
        files.emplace_back("c_" + n + ".h", h);
    }
    std::string mainText;
    for (int i = 0; i < times; i++)
        mainText += "#include \"c_0.h\"\n";
    IncludeRound("include chain", files, mainText, oursOnly);
}

// A real C program with its includes, when its files are installed: libpng's example pngtest.c with
// the headers it reaches through <png.h> (libpng, zlib, the C library's and the compiler's own).
// Both preprocessors get the same include directories and predefined macros (cpp -undef -nostdinc
// keeps its own __STDC__ and __STDC_VERSION__, which ours is given in the text).
void RealProgram(bool oursOnly) {
    namespace fs = std::filesystem;
    const char* program = "/usr/share/doc/libpng-dev/examples/pngtest.c";
    const std::vector<std::string> dirs = {"/usr/include/libpng16", "/usr/include",
                                           "/usr/include/x86_64-linux-gnu",
                                           "/usr/lib/gcc/x86_64-linux-gnu/12/include"};
    for (const std::string& d : dirs)
        if (!fs::exists(d)) {
            std::printf("real program: %s not installed, skipped\n", d.c_str());
            return;
        }
    std::ifstream in(program, std::ios::binary);
    if (!in) {
        std::printf("real program: %s not installed, skipped\n", program);
        return;
    }
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string target =
        "#define __x86_64__ 1\n#define __LP64__ 1\n#define __CHAR_BIT__ 8\n"
        "#define __SIZEOF_INT__ 4\n#define __SIZEOF_LONG__ 8\n#define __SIZEOF_POINTER__ 8\n"
        "#define __linux__ 1\n#define __unix__ 1\n";
    const std::string standard = "#define __STDC__ 1\n#define __STDC_VERSION__ 201710L\n";
    const fs::path dir = fs::temp_directory_path() / ("zantrix_bench_pp_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "main.c", std::ios::binary) << target + source;
    TPreprocessor run;
    run.InputText = standard + target + source;
    run.MainSourceName = BytesToUcs4((dir / "main.c").string());
    run.WarningsToStandardOutput = false;
    run.ByteOutput = true;
    for (const std::string& d : dirs)
        run.IncludeDirectories.push_back(d + "/");
    double best = -1;
    for (int i = 0; i < 5; i++) {
        auto start = std::chrono::steady_clock::now();
        if (!Preprocess(run)) {
            std::printf("real program: ours failed: %s%s\n", run.ErrorText.c_str(), run.WarningText.c_str());
            fs::remove_all(dir);
            return;
        }
        const double t = Seconds(start);
        if (best < 0 || t < best) best = t;
    }
    std::printf(
        "real program: pngtest.c with its headers\n  ours      : %8.1f ms  (%u files read, %.2f MB out)\n",
        best * 1e3, run.FilesRead, double(run.OutputBytes.size()) / 1e6);
    if (!oursOnly && std::system("command -v cpp > /dev/null") == 0) {
        std::string command = "cd '" + dir.string() + "' && cpp -P -undef -nostdinc";
        for (const std::string& d : dirs)
            command += " -I" + d;
        command += " main.c > /dev/null";
        int status = 0;
        const double t = TimeCommand(command, 5, status);
        if (t < 0)
            std::printf("  GNU cpp -P: failed (exit status %d)\n", status);
        else
            std::printf("  GNU cpp -P: %8.1f ms  ours %.2fx cpp's speed\n", t * 1e3, t / best);
    }
    fs::remove_all(dir);
}

} // namespace

// bench_preprocessor [--ours]: --ours leaves the peers out. Two sizes: a large input (the figure
// that counts) and a small one on which mcpp, slow on long inputs, also finishes.
int main(int argc, char** argv) {
    const bool oursOnly = argc > 1 && std::string(argv[1]) == "--ours";
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Round(40, 60000, oursOnly);
    Round(4, 4000, oursOnly);
    GuardedHeaders(4000, oursOnly);
    IncludeChain(150, 40, oursOnly);
    RealProgram(oursOnly);
    return 0;
}
