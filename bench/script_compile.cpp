// Script compiler figures: compile speed in lines per second on the differential test's generated
// programs beside `tcc -c` on the same programs in C (one tcc process for all), and the run time of
// generated code on five kernels beside the same kernels built by tcc and by gcc -O0. Prints
// figures; asserts nothing.
#include "../tests/script/compiler/script_runner.h"
#include "../tests/script/differential/program_generator.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

double Seconds(std::chrono::steady_clock::time_point a) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

size_t Lines(const std::string& s) {
    size_t n = 0;
    for (char c : s)
        n += c == '\n';
    return n;
}

// Wall time of a shell command (best of three), or -1 when it fails.
double TimeCommand(const std::string& command) {
    double best = -1;
    for (int i = 0; i < 3; ++i) {
        const auto t = std::chrono::steady_clock::now();
        if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) return -1;
        const double s = Seconds(t);
        if (best < 0 || s < best) best = s;
    }
    return best;
}

struct TKernel {
    const char* Name;
    const char* Script;
    const char* C;
};

const TKernel kKernels[] = {
    {"sieve",
     "byte flags[100001]; int count; int i; int k; int rep;\n"
     "for (rep = 0; rep < 30; rep++) { count = 0; for (i = 0; i <= 100000; i++) flags[i] = 1;\n"
     "for (i = 2; i <= 100000; i++) { if (flags[i]) { count++; for (k = i + i; k <= 100000; k += i) flags[k] "
     "= 0; "
     "} } }\nprintf(count);\n",
     "#include <stdio.h>\nsigned char flags[100001]; int count, i, k, rep;\nint main(void) {\n"
     "for (rep = 0; rep < 30; rep++) { count = 0; for (i = 0; i <= 100000; i++) flags[i] = 1;\n"
     "for (i = 2; i <= 100000; i++) { if (flags[i]) { count++; for (k = i + i; k <= 100000; k += i) flags[k] "
     "= 0; "
     "} } }\nprintf(\"%d\", count); return 0; }\n"},
    {"fib", "int fib(int n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\nprintf(fib(32));\n",
     "#include <stdio.h>\nint fib(int n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\n"
     "int main(void) { printf(\"%d\", fib(32)); return 0; }\n"},
    {"strings", "string s; int i; for (i = 0; i < 20000; i++) s += \"x\"; printf(length(s));\n",
     "#include <stdio.h>\n#include <stdlib.h>\n#include <string.h>\nint main(void) { char *s = 0; int n = 0, "
     "i;\n"
     "for (i = 0; i < 20000; i++) { char *t = malloc(n + 2); if (n) memcpy(t, s, n); t[n] = 'x'; t[n + 1] = "
     "0; "
     "free(s); s = t; n++; }\nprintf(\"%d\", n); free(s); return 0; }\n"},
    {"floats",
     "float x = 0; float y = 1.5; int i; for (i = 0; i < 3000000; i++) { x = x * 0.5 + y; y = y * 0.9999 + "
     "0.0001; "
     "}\nprintf(x > 1);\n",
     "#include <stdio.h>\nint main(void) { float x = 0, y = 1.5f; int i; for (i = 0; i < 3000000; i++) { x = "
     "x * "
     "0.5f + y; y = y * 0.9999f + 0.0001f; }\nprintf(\"%d\", x > 1); return 0; }\n"},
    {"structs",
     "struct Node { int value; int next; }; Node nodes[1000]; int i; int j; int rep; int sum;\n"
     "for (i = 0; i < 1000; i++) { nodes[i].value = i; nodes[i].next = (i * 7 + 1) % 1000; }\n"
     "for (rep = 0; rep < 5000; rep++) { j = 0; for (i = 0; i < 1000; i++) { sum += nodes[j].value; j = "
     "nodes[j].next; } }\nprintf(sum);\n",
     "#include <stdio.h>\nstruct Node { int value; int next; }; struct Node nodes[1000]; int i, j, rep, "
     "sum;\n"
     "int main(void) { for (i = 0; i < 1000; i++) { nodes[i].value = i; nodes[i].next = (i * 7 + 1) % 1000; "
     "}\n"
     "for (rep = 0; rep < 5000; rep++) { j = 0; for (i = 0; i < 1000; i++) { sum += nodes[j].value; j = "
     "nodes[j].next; } }\nprintf(\"%d\", sum); return 0; }\n"},
};

} // namespace

int main() {
    const std::string dir = (std::filesystem::temp_directory_path() / "zantrix_bench_script").string();
    std::filesystem::create_directories(dir);
    const bool haveTcc = std::system("command -v tcc >/dev/null") == 0;
    const bool haveGcc = std::system("command -v gcc >/dev/null") == 0;

    // compile speed
    constexpr uint32_t kPrograms = 400;
    std::vector<TGeneratedProgram> programs;
    size_t lines = 0, cLines = 0;
    for (uint32_t seed = 1; seed <= kPrograms; ++seed) {
        TGeneratorOptions options;
        options.Floats = false; // float conversions call natives, which the compiler alone does not have
        programs.push_back(GenerateProgram(seed, options));
        lines += Lines(programs.back().Script);
        cLines += Lines(programs.back().C);
    }
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        double total = 0;
        for (const TGeneratedProgram& p : programs) {
            TCompileInput in;
            in.Text = p.Script;
            in.MainFileName = "bench.qs";
            TScriptTables tables;
            TQivaStream code;
            std::string errors;
            const auto t = std::chrono::steady_clock::now();
            const bool ok = CompileProgram(in, tables, code, errors);
            total += Seconds(t);
            if (!ok) {
                std::printf("compile failed: %s\n", errors.c_str());
                return 1;
            }
        }
        if (total < best) best = total;
    }
    std::printf("compile: %u programs, %zu lines, %.1f ms, %.0f lines/s\n", kPrograms, lines, best * 1000,
                lines / best);
    if (haveTcc) {
        std::string files;
        for (uint32_t i = 0; i < kPrograms; ++i) {
            const std::string file = dir + "/p" + std::to_string(i) + ".c";
            std::ofstream(file) << programs[i].C;
            files += " '" + file + "'";
        }
        const double t = TimeCommand("cd '" + dir + "' && tcc -w -c" + files);
        std::printf("tcc -c:  %u programs, %zu lines, %.1f ms, %.0f lines/s\n", kPrograms, cLines, t * 1000,
                    cLines / t);
    }

    // kernels
    std::printf("\n%-8s %10s %10s %10s  %s\n", "kernel", "script s", "tcc s", "gcc-O0 s", "script/tcc");
    for (const TKernel& k : kKernels) {
        script_test::TScriptRunner r;
        if (!r.Compile(k.Script)) {
            std::printf("%s: %s\n", k.Name, r.Errors.c_str());
            continue;
        }
        const auto t = std::chrono::steady_clock::now();
        const std::string out = r.Run();
        const double ours = Seconds(t);
        const std::string c = dir + "/" + k.Name + ".c";
        std::ofstream(c) << k.C;
        double tcc = -1, gcc = -1;
        if (haveTcc && std::system(("tcc -o '" + c + ".tcc' '" + c + "'").c_str()) == 0)
            tcc = TimeCommand("'" + c + ".tcc'");
        if (haveGcc && std::system(("gcc -O0 -o '" + c + ".gcc' '" + c + "'").c_str()) == 0)
            gcc = TimeCommand("'" + c + ".gcc'");
        std::printf("%-8s %10.3f %10.3f %10.3f  %.2f   (prints %s)\n", k.Name, ours, tcc, gcc,
                    tcc > 0 ? ours / tcc : 0.0, out.c_str());
    }
    std::filesystem::remove_all(dir);
    return 0;
}
