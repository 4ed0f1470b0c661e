// Script compiler figures: compile speed in lines per second on a large generated script beside
// `tcc -c` on the same program in C, and the run time of generated code on five kernels beside the
// same kernels built by tcc and by gcc -O0. Prints figures; asserts nothing.
#include "../tests/script/compiler/random_program.h"
#include "../tests/script/compiler/script_runner.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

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
    script_test::TRandomProgram gen(12345);
    gen.MakeBatch(3000);
    const size_t lines = Lines(gen.Script);
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        TCompileInput in;
        in.Text = gen.Script;
        in.MainFileName = "bench.qs";
        TScriptTables tables;
        TQivaStream code;
        std::string errors;
        const auto t = std::chrono::steady_clock::now();
        const bool ok = CompileProgram(in, tables, code, errors);
        const double s = Seconds(t);
        if (!ok) {
            std::printf("compile failed: %s\n", errors.c_str());
            return 1;
        }
        if (s < best) best = s;
    }
    std::printf("compile: %zu lines, %.1f ms, %.0f lines/s\n", lines, best * 1000, lines / best);
    if (haveTcc) {
        std::ofstream(dir + "/big.c") << gen.C;
        const double t = TimeCommand("tcc -c '" + dir + "/big.c' -o '" + dir + "/big.o'");
        std::printf("tcc -c:  %zu lines, %.1f ms, %.0f lines/s\n", Lines(gen.C), t * 1000, Lines(gen.C) / t);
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
