// The script compiler against tcc and gcc -O0:
// - compile speed in lines per second on a large generated script (the engine's whole Compile:
//   preprocess, compile, link; and the compile step alone) next to `tcc -c` on the same program in C;
// - run time of the generated code on five kernels (sieve, recursive fib, string building, float
//   loop, struct walking) next to the same kernels in C built by tcc and by gcc -O0.
// Every figure is the best of a few runs. Usage: bench_script_compiler [lines] [repeats] [compile|kernels]
#include "script/compiler/compile_program.h"
#include "script/engine/qiva_script.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string TempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() /
            ("zantrix_bench_" + std::to_string(getpid()) + "_" + name))
        .string();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Runs a shell command; its wall time in seconds, or -1 when it fails. Output goes to `output`.
double TimeCommand(const std::string& command, std::string* output = nullptr) {
    const auto start = Clock::now();
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return -1;
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    const int status = pclose(pipe);
    const double t = Seconds(start);
    if (output) *output = out;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? t : -1;
}

bool Have(const char* tool) {
    return TimeCommand(std::string("command -v ") + tool + " >/dev/null") >= 0;
}

// ---- compile speed

// A program of many small functions; `c` selects the C spelling (the only differences: the entry).
std::string LargeProgram(int lines, bool c, int& counted) {
    std::string text = c ? "int g0;\n" : "int g0;\n";
    counted = 1;
    int k = 0;
    while (counted < lines) {
        const std::string n = std::to_string(k++);
        text += "int f" + n + "(int a, int b) {\n";
        text += "    int x = a + " + n + ";\n";
        text += "    int y = b * 3;\n";
        text += "    int i;\n";
        text += "    if (x > y) { x = x - y; } else { y = y - x; }\n";
        text += "    for (i = 0; i < 4; i++) { x = x + (y & 255); g0 = g0 ^ x; }\n";
        text += "    while (x < 100) { x = x + y + 1; }\n";
        text += "    return (x + y) * 2;\n";
        text += "}\n";
        counted += 9;
    }
    text += c ? "int main(void) { return f0(1, 2) & 0; }\n" : "void main() { g0 = f0(1, 2); }\n";
    ++counted;
    return text;
}

// Seconds of one engine Compile in a forked child, or -1.
double FirstCompileInAChild(const std::string& script) {
    int channel[2];
    if (pipe(channel) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        std::unique_ptr<TQivaScript> engine(new TQivaScript);
        const auto start = Clock::now();
        double t = engine->Compile(script, "large.qs") ? Seconds(start) : -1;
        if (write(channel[1], &t, sizeof t) != sizeof t) _exit(1);
        _exit(0);
    }
    close(channel[1]);
    double t = -1;
    if (child < 0 || read(channel[0], &t, sizeof t) != sizeof t) t = -1;
    close(channel[0]);
    if (child > 0) waitpid(child, nullptr, 0);
    return t;
}

void CompileSpeed(int lines, int repeats) {
    int counted = 0;
    const std::string script = LargeProgram(lines, false, counted);
    const std::string c = LargeProgram(lines, true, counted);
    std::printf("compile speed, %d lines (%zu bytes)\n", counted, script.size());

    // The first compile of a process, in a child forked before this one compiled anything: every
    // buffer is fresh memory, as when the emulator compiles its script. Later compiles reuse memory.
    double first = 1e9;
    for (int r = 0; r < repeats; ++r) {
        const double t = FirstCompileInAChild(script);
        if (t >= 0) first = std::min(first, t);
    }
    if (first < 1e9)
        std::printf("  engine Compile, first in a process:       %8.1f ms  %10.0f lines/s\n", first * 1e3,
                    counted / first);

    double best = 1e9;
    bool ok = true;
    std::string errors;
    for (int r = 0; r < repeats; ++r) {
        std::unique_ptr<TQivaScript> engine(new TQivaScript);
        const auto start = Clock::now();
        ok = engine->Compile(script, "large.qs");
        best = std::min(best, Seconds(start));
        if (!ok) errors = engine->ErrorText();
    }
    if (!ok) std::printf("  script compile failed: %s\n", errors.substr(0, 200).c_str());
    std::printf("  engine Compile, repeated in a process:    %8.1f ms  %10.0f lines/s\n", best * 1e3,
                counted / best);

    // The compile step alone, on the text as the preprocessor hands it over (no directives here).
    best = 1e9;
    for (int r = 0; r < repeats; ++r) {
        const std::string text = "\r\n" + script;
        TCompileInput input;
        input.Text = text;
        input.MainFileName = "large.qs";
        input.PreludeLines = 1;
        TScriptTables tables;
        TQivaStream code;
        std::string err;
        const auto start = Clock::now();
        CompileProgram(input, tables, code, err);
        best = std::min(best, Seconds(start));
    }
    std::printf("  compiler alone:                           %8.1f ms  %10.0f lines/s\n", best * 1e3,
                counted / best);

    if (Have("tcc")) {
        const std::string file = TempPath("large.c"), object = TempPath("large.o");
        WriteFile(file, c);
        best = 1e9;
        for (int r = 0; r < repeats; ++r) {
            const double t = TimeCommand("tcc -c '" + file + "' -o '" + object + "'");
            if (t >= 0) best = std::min(best, t);
        }
        std::printf("  tcc -c (process included):                %8.1f ms  %10.0f lines/s\n", best * 1e3,
                    counted / best);
        std::filesystem::remove(file);
        std::filesystem::remove(object);
    } else {
        std::printf("  tcc: not installed\n");
    }
}

// ---- kernels

struct TKernel {
    const char* Name;
    const char* Script;
    const char* C;
};

const TKernel kKernels[] = {
    {"sieve (2M, x10)",
     "byte flags[2000000];\n"
     "int sieve() {\n"
     "    int i; int k; int count = 0;\n"
     "    for (i = 0; i < 2000000; i++) flags[i] = 1;\n"
     "    for (i = 2; i < 2000000; i++) {\n"
     "        if (flags[i]) { count++; k = i + i; while (k < 2000000) { flags[k] = 0; k += i; } }\n"
     "    }\n"
     "    return count;\n"
     "}\n"
     "void main() { int n; int r; for (n = 0; n < 10; n++) r = sieve(); printf(r, \"\\n\"); }\n",
     "#include <stdio.h>\n"
     "signed char flags[2000000];\n"
     "int sieve() {\n"
     "    int i; int k; int count = 0;\n"
     "    for (i = 0; i < 2000000; i++) flags[i] = 1;\n"
     "    for (i = 2; i < 2000000; i++) {\n"
     "        if (flags[i]) { count++; k = i + i; while (k < 2000000) { flags[k] = 0; k += i; } }\n"
     "    }\n"
     "    return count;\n"
     "}\n"
     "int main(void) { int n; int r; for (n = 0; n < 10; n++) r = sieve(); printf(\"%d\\n\", r); return 0; "
     "}\n"},
    {"recursive fib(32)",
     "int fib(int n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\n"
     "void main() { printf(fib(32), \"\\n\"); }\n",
     "#include <stdio.h>\n"
     "int fib(int n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\n"
     "int main(void) { printf(\"%d\\n\", fib(32)); return 0; }\n"},
    {"string building (2M appends)",
     "void main() {\n"
     "    string s = \"\"; int i; int total = 0;\n"
     "    for (i = 0; i < 2000000; i++) {\n"
     "        s += \"x\";\n"
     "        if (length(s) >= 200) { total += length(s); s = \"\"; }\n"
     "    }\n"
     "    printf(total + length(s), \"\\n\");\n"
     "}\n",
     "#include <stdio.h>\n#include <stdlib.h>\n#include <string.h>\n"
     "/* Reference-counted strings made by the script run-time: every append makes a new block. */\n"
     "static char* append(char* s, const char* t) {\n"
     "    size_t a = s ? strlen(s) : 0, b = strlen(t);\n"
     "    char* r = malloc(a + b + 1);\n"
     "    if (a) memcpy(r, s, a);\n"
     "    memcpy(r + a, t, b + 1);\n"
     "    free(s);\n"
     "    return r;\n"
     "}\n"
     "int main(void) {\n"
     "    char* s = 0; int i; int total = 0;\n"
     "    for (i = 0; i < 2000000; i++) {\n"
     "        s = append(s, \"x\");\n"
     "        if ((int)strlen(s) >= 200) { total += (int)strlen(s); free(s); s = 0; }\n"
     "    }\n"
     "    printf(\"%d\\n\", total + (s ? (int)strlen(s) : 0));\n"
     "    return 0;\n"
     "}\n"},
    {"float loop (20M)",
     "void main() {\n"
     "    float x = 0; float y = 1.5; int i;\n"
     "    for (i = 0; i < 20000000; i++) { x = x + y * 0.5; y = y * 0.75 + 0.25; if (x > 1000) x = x - 1000; "
     "}\n"
     "    printf(trunc(x), \"\\n\");\n"
     "}\n",
     "#include <stdio.h>\n"
     "int main(void) {\n"
     "    float x = 0; float y = 1.5f; int i;\n"
     "    for (i = 0; i < 20000000; i++) { x = x + y * 0.5f; y = y * 0.75f + 0.25f; if (x > 1000) x = x - "
     "1000; }\n"
     "    printf(\"%d\\n\", (int)x);\n"
     "    return 0;\n"
     "}\n"},
    {"struct walking (20M steps)",
     "struct Node { int value; int next; byte mark; };\n"
     "Node nodes[1000];\n"
     "void main() {\n"
     "    int i; int sum = 0; int at = 0;\n"
     "    for (i = 0; i < 1000; i++) { nodes[i].value = i * 3; nodes[i].next = (i * 7 + 1) % 1000; }\n"
     "    for (i = 0; i < 20000000; i++) { sum = sum + nodes[at].value; nodes[at].mark = 1; at = "
     "nodes[at].next; }\n"
     "    printf(sum, \"\\n\");\n"
     "}\n",
     "#include <stdio.h>\n"
     "typedef struct Node { int value; int next; signed char mark; } Node;\n"
     "Node nodes[1000];\n"
     "int main(void) {\n"
     "    int i; int sum = 0; int at = 0;\n"
     "    for (i = 0; i < 1000; i++) { nodes[i].value = i * 3; nodes[i].next = (i * 7 + 1) % 1000; }\n"
     "    for (i = 0; i < 20000000; i++) { sum = sum + nodes[at].value; nodes[at].mark = 1; at = "
     "nodes[at].next; }\n"
     "    printf(\"%d\\n\", sum);\n"
     "    return 0;\n"
     "}\n"},
};

// Best run time of a C kernel built by `compiler` (with `flags`), or -1.
double TimeC(const TKernel& k, const char* compiler, const char* flags, int repeats, std::string& output) {
    const std::string file = TempPath("kernel.c"), program = TempPath(std::string("kernel_") + compiler);
    WriteFile(file, k.C);
    double best = -1;
    if (TimeCommand(std::string(compiler) + " " + flags + " '" + file + "' -o '" + program + "'") >= 0) {
        for (int r = 0; r < repeats; ++r) {
            const double t = TimeCommand("'" + program + "'", &output);
            if (t >= 0 && (best < 0 || t < best)) best = t;
        }
    }
    std::filesystem::remove(file);
    std::filesystem::remove(program);
    return best;
}

void Kernels(int repeats) {
    std::printf("\nkernels (best of %d, seconds)          script      tcc   gcc -O0   script/tcc\n", repeats);
    const bool tcc = Have("tcc"), gcc = Have("gcc");
    for (const TKernel& k : kKernels) {
        std::unique_ptr<TQivaScript> engine(new TQivaScript);
        if (!engine->Compile(k.Script, "kernel.qs")) {
            std::printf("  %-32s compile failed: %s\n", k.Name, engine->ErrorText().substr(0, 160).c_str());
            continue;
        }
        double script = -1;
        std::string scriptOutput;
        for (int r = 0; r < repeats; ++r) {
            if (r > 0) { // a compiled program runs once
                engine.reset(new TQivaScript);
                if (!engine->Compile(k.Script, "kernel.qs")) break;
            }
            const auto start = Clock::now();
            engine->Run();
            const double t = Seconds(start);
            if (script < 0 || t < script) script = t;
            scriptOutput = engine->OutputText();
        }
        std::string tccOutput, gccOutput;
        const double tTcc = tcc ? TimeC(k, "tcc", "", repeats, tccOutput) : -1;
        const double tGcc = gcc ? TimeC(k, "gcc", "-O0 -w", repeats, gccOutput) : -1;
        std::printf("  %-32s %8.3f %8.3f %9.3f   %8.2fx%s\n", k.Name, script, tTcc, tGcc,
                    tTcc > 0 ? script / tTcc : 0.0,
                    tcc && scriptOutput != tccOutput ? "  (outputs differ)" : "");
        if (tcc && scriptOutput != tccOutput)
            std::printf("      script \"%s\" tcc \"%s\"\n", scriptOutput.substr(0, 40).c_str(),
                        tccOutput.substr(0, 40).c_str());
    }
}

} // namespace

int main(int argc, char** argv) {
    const int lines = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 3;
    const std::string only = argc > 3 ? argv[3] : "";
    if (only != "kernels") CompileSpeed(lines, repeats);
    if (only != "compile") Kernels(repeats);
    return 0;
}
