// The script compiler against tcc and gcc -O0:
// - compile speed in lines per second on a large generated script (the engine's whole Compile:
//   preprocess, compile, link; and the compile step alone) next to `tcc -c` on the same program in C,
//   with the memory the first Compile of a process touches beside the peak resident set of tcc;
// - run time of the generated code on kernels (sieve, fib, strings, floats, structs, n-body,
//   mandelbrot, CRC-32, matmul, quicksort, a hash table, Ackermann, a switch interpreter) next to the same
//   kernels in C built by tcc and by gcc -O0.
// Every figure is the best of a few runs.
// Usage: bench_script_compiler [lines] [repeats] [compile|kernels] [kernel name part]
#include "script/compiler/compile_program.h"
#include "script/engine/qiva_script.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

// A figure of /proc/self/status in kB ("VmRSS:", "VmHWM:"), or 0.
long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return 0;
}

// Seconds of one engine Compile in a forked child, or -1; `megabytes` gets the memory the compile
// touched (the child's peak resident set less what it had from its parent, the script text among it).
double FirstCompileInAChild(const std::string& script, double* megabytes = nullptr) {
    int channel[2];
    if (pipe(channel) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts from the resident set now
        const long before = StatusKb("VmRSS:");
        std::unique_ptr<TQivaScript> engine(new TQivaScript);
        const auto start = Clock::now();
        double result[2] = {engine->Compile(script, "large.qs") ? Seconds(start) : -1, 0};
        result[1] = double(StatusKb("VmHWM:") - before) / 1024;
        if (write(channel[1], result, sizeof result) != sizeof result) _exit(1);
        _exit(0);
    }
    close(channel[1]);
    double result[2] = {-1, 0};
    if (child < 0 || read(channel[0], result, sizeof result) != sizeof result) result[0] = -1;
    close(channel[0]);
    if (child > 0) waitpid(child, nullptr, 0);
    if (megabytes) *megabytes = result[1];
    return result[0];
}

// Seconds and peak resident megabytes of a command run directly (no shell), or -1.
double TimeProcess(const std::vector<std::string>& args, double* megabytes) {
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (child < 0) return -1;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) return -1;
    const double t = Seconds(start);
    if (megabytes) *megabytes = double(usage.ru_maxrss) / 1024;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? t : -1;
}

void CompileSpeed(int lines, int repeats) {
    int counted = 0;
    const std::string script = LargeProgram(lines, false, counted);
    const std::string c = LargeProgram(lines, true, counted);
    std::printf("compile speed, %d lines (%zu bytes)\n", counted, script.size());

    // The first compile of a process, in a child forked before this one compiled anything: every
    // buffer is fresh memory, as when the emulator compiles its script. Later compiles reuse memory.
    double first = 1e9, firstMb = 0;
    for (int r = 0; r < repeats; ++r) {
        double mb = 0;
        const double t = FirstCompileInAChild(script, &mb);
        if (t >= 0 && t < first) first = t, firstMb = mb;
    }
    if (first < 1e9)
        std::printf("  engine Compile, first in a process:       %8.1f ms  %10.0f lines/s  %7.1f MB\n",
                    first * 1e3, counted / first, firstMb);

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
        double tccMb = 0;
        for (int r = 0; r < repeats; ++r) {
            double mb = 0;
            const double t = TimeProcess({"tcc", "-c", file, "-o", object}, &mb);
            if (t >= 0 && t < best) best = t, tccMb = mb;
        }
        std::printf("  tcc -c (process included):                %8.1f ms  %10.0f lines/s  %7.1f MB\n",
                    best * 1e3, counted / best, tccMb);
        if (first < 1e9)
            std::printf("  first engine Compile / tcc -c:            %8.2fx time %14.2fx memory\n",
                        first / best, tccMb > 0 ? firstMb / tccMb : 0.0);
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
    // the issue's kernels, each a QivaScript/C pair printing the same result; the two global-store
    // loops differ only in which global the loop writes (the last one lies next to the code behind
    // the data area when the sections share a page)
    {"n-body (1M steps)",
     R"QS(float px[5]; float py[5]; float pz[5]; float vx[5]; float vy[5]; float vz[5]; float mass[5];
void init() {
    int i;
    for (i = 0; i < 5; i++) {
        px[i] = i * 1.5 - 3.0; py[i] = i * 0.75 - 1.0; pz[i] = 0.5 - i * 0.25;
        vx[i] = 0.01 * i; vy[i] = 0.02 - 0.005 * i; vz[i] = 0.001 * i;
        mass[i] = 1.0 + i * 0.5;
    }
}
void advance(float dt) {
    int i; int j; float dx; float dy; float dz; float d2; float mag;
    for (i = 0; i < 5; i++) {
        for (j = i + 1; j < 5; j++) {
            dx = px[i] - px[j]; dy = py[i] - py[j]; dz = pz[i] - pz[j];
            d2 = dx * dx + dy * dy + dz * dz + 0.01;
            mag = dt / (d2 * sqrt(d2));
            vx[i] = vx[i] - dx * mass[j] * mag; vy[i] = vy[i] - dy * mass[j] * mag; vz[i] = vz[i] - dz * mass[j] * mag;
            vx[j] = vx[j] + dx * mass[i] * mag; vy[j] = vy[j] + dy * mass[i] * mag; vz[j] = vz[j] + dz * mass[i] * mag;
        }
    }
    for (i = 0; i < 5; i++) { px[i] = px[i] + dt * vx[i]; py[i] = py[i] + dt * vy[i]; pz[i] = pz[i] + dt * vz[i]; }
}
void main() {
    int n; float e = 0; int i;
    init();
    for (n = 0; n < 1000000; n++) advance(0.001);
    for (i = 0; i < 5; i++) e = e + mass[i] * (vx[i] * vx[i] + vy[i] * vy[i] + vz[i] * vz[i]);
    printf(trunc(e * 100000.0), "\n");
}
)QS",
     R"QS(#include <stdio.h>
#include <math.h>
float px[5]; float py[5]; float pz[5]; float vx[5]; float vy[5]; float vz[5]; float mass[5];
void init() {
    int i;
    for (i = 0; i < 5; i++) {
        px[i] = i * 1.5f - 3.0f; py[i] = i * 0.75f - 1.0f; pz[i] = 0.5f - i * 0.25f;
        vx[i] = 0.01f * i; vy[i] = 0.02f - 0.005f * i; vz[i] = 0.001f * i;
        mass[i] = 1.0f + i * 0.5f;
    }
}
void advance(float dt) {
    int i; int j; float dx; float dy; float dz; float d2; float mag;
    for (i = 0; i < 5; i++) {
        for (j = i + 1; j < 5; j++) {
            dx = px[i] - px[j]; dy = py[i] - py[j]; dz = pz[i] - pz[j];
            d2 = dx * dx + dy * dy + dz * dz + 0.01f;
            mag = dt / (d2 * sqrtf(d2));
            vx[i] = vx[i] - dx * mass[j] * mag; vy[i] = vy[i] - dy * mass[j] * mag; vz[i] = vz[i] - dz * mass[j] * mag;
            vx[j] = vx[j] + dx * mass[i] * mag; vy[j] = vy[j] + dy * mass[i] * mag; vz[j] = vz[j] + dz * mass[i] * mag;
        }
    }
    for (i = 0; i < 5; i++) { px[i] = px[i] + dt * vx[i]; py[i] = py[i] + dt * vy[i]; pz[i] = pz[i] + dt * vz[i]; }
}
int main(void) {
    int n; float e = 0; int i;
    init();
    for (n = 0; n < 1000000; n++) advance(0.001f);
    for (i = 0; i < 5; i++) e = e + mass[i] * (vx[i] * vx[i] + vy[i] * vy[i] + vz[i] * vz[i]);
    printf("%d\n", (int)(e * 100000.0f));
    return 0;
}
)QS"},
    {"mandelbrot (600x600, 200)",
     R"QS(int mandel() {
    int x; int y; int k; int inside = 0; float cr; float ci; float zr; float zi; float t;
    for (y = 0; y < 600; y++) {
        ci = y * 0.005 - 1.5;
        for (x = 0; x < 600; x++) {
            cr = x * 0.005 - 2.0; zr = 0; zi = 0; k = 0;
            while ((k < 200) && (zr * zr + zi * zi < 4.0)) { t = zr * zr - zi * zi + cr; zi = 2.0 * zr * zi + ci; zr = t; k++; }
            if (k == 200) inside++;
        }
    }
    return inside;
}
void main() { printf(mandel(), "\n"); }
)QS",
     R"QS(#include <stdio.h>
int mandel() {
    int x; int y; int k; int inside = 0; float cr; float ci; float zr; float zi; float t;
    for (y = 0; y < 600; y++) {
        ci = y * 0.005f - 1.5f;
        for (x = 0; x < 600; x++) {
            cr = x * 0.005f - 2.0f; zr = 0; zi = 0; k = 0;
            while ((k < 200) && (zr * zr + zi * zi < 4.0f)) { t = zr * zr - zi * zi + cr; zi = 2.0f * zr * zi + ci; zr = t; k++; }
            if (k == 200) inside++;
        }
    }
    return inside;
}
int main(void) { printf("%d\n", mandel()); return 0; }
)QS"},
    {"bitwise CRC-32 (4 MB)",
     R"QS(byte data[1000000];
void main() {
    int i; int b; int crc = -1; int seed = 12345; int r;
    for (i = 0; i < 1000000; i++) { seed = seed * 1103515245 + 12345; data[i] = (seed >> 16) & 255; }
    for (r = 0; r < 4; r++) {
        for (i = 0; i < 1000000; i++) {
            crc = crc ^ (data[i] & 255);
            for (b = 0; b < 8; b++) { if (crc & 1) crc = ((crc >> 1) & 0x7FFFFFFF) ^ 0xEDB88320; else crc = (crc >> 1) & 0x7FFFFFFF; }
        }
    }
    printf(~crc, "\n");
}
)QS",
     R"QS(#include <stdio.h>
signed char data[1000000];
int main(void) {
    int i; int b; int crc = -1; int seed = 12345; int r;
    for (i = 0; i < 1000000; i++) { seed = seed * 1103515245 + 12345; data[i] = (seed >> 16) & 255; }
    for (r = 0; r < 4; r++) {
        for (i = 0; i < 1000000; i++) {
            crc = crc ^ (data[i] & 255);
            for (b = 0; b < 8; b++) { if (crc & 1) crc = ((crc >> 1) & 0x7FFFFFFF) ^ (int)0xEDB88320; else crc = (crc >> 1) & 0x7FFFFFFF; }
        }
    }
    printf("%d\n", ~crc);
    return 0;
}
)QS"},
    {"string building and search",
     R"QS(void main() {
    string s; int i; int n; int found = 0; int sum = 0; int at; int r;
    for (r = 0; r < 300; r++) {
        s = "";
        for (i = 0; i < 20000; i++) { s += "ab"; if (i % 97 == 0) s += "needle"; }
        n = length(s);
        at = pos("needle", s, 0);
        while (at >= 0) { found++; at = pos("needle", s, at + 1); }
        for (i = 0; i < n; i += 7) sum += charat(s, i);
        sum += length(copy(s, 100, 50));
    }
    printf(found, " ", sum, "\n");
}
)QS",
     R"QS(#include <stdio.h>
#include <stdlib.h>
#include <string.h>
typedef struct { char* p; int n; int cap; } Str;
static void add(Str* s, const char* t) {
    int k = (int)strlen(t);
    if (s->n + k + 1 > s->cap) { s->cap = (s->n + k + 1) * 2; s->p = realloc(s->p, s->cap); }
    memcpy(s->p + s->n, t, k + 1); s->n += k;
}
int main(void) {
    Str s = {0, 0, 0}; int i; int n; int found = 0; int sum = 0; char* at; int r; char* c;
    for (r = 0; r < 300; r++) {
        s.n = 0; if (s.p) s.p[0] = 0;
        for (i = 0; i < 20000; i++) { add(&s, "ab"); if (i % 97 == 0) add(&s, "needle"); }
        n = s.n;
        at = strstr(s.p, "needle");
        while (at) { found++; at = strstr(at + 1, "needle"); }
        for (i = 0; i < n; i += 7) sum += (unsigned char)s.p[i];
        c = malloc(51); memcpy(c, s.p + 100, 50); c[50] = 0; sum += (int)strlen(c); free(c);
    }
    printf("%d %d\n", found, sum);
    return 0;
}
)QS"},
    {"matmul (200x200, x5)",
     R"QS(int a[40000]; int b[40000]; int c[40000];
void main() {
    int i; int j; int k; int s; int r; int sum = 0;
    for (i = 0; i < 40000; i++) { a[i] = i % 17 - 8; b[i] = i % 13 - 6; }
    for (r = 0; r < 5; r++) {
        for (i = 0; i < 200; i++)
            for (j = 0; j < 200; j++) {
                s = 0;
                for (k = 0; k < 200; k++) s += a[i * 200 + k] * b[k * 200 + j];
                c[i * 200 + j] = s + r;
            }
        sum += c[r * 201];
    }
    printf(sum, "\n");
}
)QS",
     R"QS(#include <stdio.h>
int a[40000]; int b[40000]; int c[40000];
int main(void) {
    int i; int j; int k; int s; int r; int sum = 0;
    for (i = 0; i < 40000; i++) { a[i] = i % 17 - 8; b[i] = i % 13 - 6; }
    for (r = 0; r < 5; r++) {
        for (i = 0; i < 200; i++)
            for (j = 0; j < 200; j++) {
                s = 0;
                for (k = 0; k < 200; k++) s += a[i * 200 + k] * b[k * 200 + j];
                c[i * 200 + j] = s + r;
            }
        sum += c[r * 201];
    }
    printf("%d\n", sum);
    return 0;
}
)QS"},
    {"quicksort (1M)",
     R"QS(int v[1000000];
void sort(int lo, int hi) {
    int i; int j; int p; int t;
    while (lo < hi) {
        p = v[(lo + hi) / 2]; i = lo; j = hi;
        while (i <= j) {
            while (v[i] < p) i++;
            while (v[j] > p) j--;
            if (i <= j) { t = v[i]; v[i] = v[j]; v[j] = t; i++; j--; }
        }
        if (j - lo < hi - i) { sort(lo, j); lo = i; } else { sort(i, hi); hi = j; }
    }
}
void main() {
    int i; int seed = 1; int check = 0;
    for (i = 0; i < 1000000; i++) { seed = seed * 1103515245 + 12345; v[i] = (seed >> 8) & 0xFFFFFF; }
    sort(0, 999999);
    for (i = 0; i < 1000000; i += 1000) check = check ^ v[i];
    printf(check, "\n");
}
)QS",
     R"QS(#include <stdio.h>
int v[1000000];
void sort(int lo, int hi) {
    int i; int j; int p; int t;
    while (lo < hi) {
        p = v[(lo + hi) / 2]; i = lo; j = hi;
        while (i <= j) {
            while (v[i] < p) i++;
            while (v[j] > p) j--;
            if (i <= j) { t = v[i]; v[i] = v[j]; v[j] = t; i++; j--; }
        }
        if (j - lo < hi - i) { sort(lo, j); lo = i; } else { sort(i, hi); hi = j; }
    }
}
int main(void) {
    int i; int seed = 1; int check = 0;
    for (i = 0; i < 1000000; i++) { seed = seed * 1103515245 + 12345; v[i] = (seed >> 8) & 0xFFFFFF; }
    sort(0, 999999);
    for (i = 0; i < 1000000; i += 1000) check = check ^ v[i];
    printf("%d\n", check);
    return 0;
}
)QS"},
    {"struct hash table",
     R"QS(struct Slot { int key; int value; int used; };
Slot table[65536];
void put(int key, int value) {
    int h = (key * 40503) & 65535;
    while (table[h].used && (table[h].key != key)) h = (h + 1) & 65535;
    table[h].key = key; table[h].value = value; table[h].used = 1;
}
int get(int key) {
    int h = (key * 40503) & 65535;
    while (table[h].used) { if (table[h].key == key) return table[h].value; h = (h + 1) & 65535; }
    return 0;
}
void main() {
    int i; int r; int sum = 0;
    for (r = 0; r < 200; r++) {
        for (i = 0; i < 65536; i++) table[i].used = 0;
        for (i = 0; i < 40000; i++) put(i * 7 + r, i);
        for (i = 0; i < 40000; i++) sum += get(i * 7 + r) & 15;
    }
    printf(sum, "\n");
}
)QS",
     R"QS(#include <stdio.h>
typedef struct Slot { int key; int value; int used; } Slot;
Slot table[65536];
void put(int key, int value) {
    int h = (key * 40503) & 65535;
    while (table[h].used && (table[h].key != key)) h = (h + 1) & 65535;
    table[h].key = key; table[h].value = value; table[h].used = 1;
}
int get(int key) {
    int h = (key * 40503) & 65535;
    while (table[h].used) { if (table[h].key == key) return table[h].value; h = (h + 1) & 65535; }
    return 0;
}
int main(void) {
    int i; int r; int sum = 0;
    for (r = 0; r < 200; r++) {
        for (i = 0; i < 65536; i++) table[i].used = 0;
        for (i = 0; i < 40000; i++) put(i * 7 + r, i);
        for (i = 0; i < 40000; i++) sum += get(i * 7 + r) & 15;
    }
    printf("%d\n", sum);
    return 0;
}
)QS"},
    {"Ackermann(3, 8) x10",
     R"QS(int ack(int m, int n) { if (m == 0) return n + 1; if (n == 0) return ack(m - 1, 1); return ack(m - 1, ack(m, n - 1)); }
void main() { int i; int s = 0; for (i = 0; i < 10; i++) s += ack(3, 8); printf(s, "\n"); }
)QS",
     R"QS(#include <stdio.h>
int ack(int m, int n) { if (m == 0) return n + 1; if (n == 0) return ack(m - 1, 1); return ack(m - 1, ack(m, n - 1)); }
int main(void) { int i; int s = 0; for (i = 0; i < 10; i++) s += ack(3, 8); printf("%d\n", s); return 0; }
)QS"},
    {"switch interpreter (30M)",
     R"QS(int prog[16];
int run(int steps) {
    int pc = 0; int acc = 0; int x = 0; int n = 0;
    while (n < steps) {
        switch (prog[pc]) {
        case 0: acc = acc + 3; pc++; break;
        case 1: acc = acc ^ x; pc++; break;
        case 2: x = x + acc; pc++; break;
        case 3: acc = acc & 0xFFFF; pc++; break;
        case 4: x = x - 1; pc++; break;
        case 5: acc = acc * 5; pc++; break;
        case 6: acc = acc >> 1; pc++; break;
        default: pc = 0; break;
        }
        n++;
    }
    return acc + x;
}
void main() {
    int i;
    for (i = 0; i < 15; i++) prog[i] = (i * 5) % 7;
    prog[15] = 9;
    printf(run(30000000), "\n");
}
)QS",
     R"QS(#include <stdio.h>
int prog[16];
int run(int steps) {
    int pc = 0; int acc = 0; int x = 0; int n = 0;
    while (n < steps) {
        switch (prog[pc]) {
        case 0: acc = acc + 3; pc++; break;
        case 1: acc = acc ^ x; pc++; break;
        case 2: x = x + acc; pc++; break;
        case 3: acc = acc & 0xFFFF; pc++; break;
        case 4: x = x - 1; pc++; break;
        case 5: acc = acc * 5; pc++; break;
        case 6: acc = (int)((unsigned)acc >> 1); pc++; break;
        default: pc = 0; break;
        }
        n++;
    }
    return acc + x;
}
int main(void) {
    int i;
    for (i = 0; i < 15; i++) prog[i] = (i * 5) % 7;
    prog[15] = 9;
    printf("%d\n", run(30000000));
    return 0;
}
)QS"},
    {"store to the first global",
     R"QS(int first; int a[64]; string s = "abc"; int last;
void main() { int i; int n = 0; for (i = 0; i < 5000000; i++) { first = i; n += length(s); } printf(n + first, "\n"); }
)QS",
     R"QS(#include <stdio.h>
#include <string.h>
int first; int a[64]; const char* s = "abc"; int last;
int main(void) { int i; int n = 0; for (i = 0; i < 5000000; i++) { first = i; n += (int)strlen(s); } printf("%d\n", n + first); return 0; }
)QS"},
    {"store to the last global",
     R"QS(int first; int a[64]; string s = "abc"; int last;
void main() { int i; int n = 0; for (i = 0; i < 5000000; i++) { last = i; n += length(s); } printf(n + last, "\n"); }
)QS",
     R"QS(#include <stdio.h>
#include <string.h>
int first; int a[64]; const char* s = "abc"; int last;
int main(void) { int i; int n = 0; for (i = 0; i < 5000000; i++) { last = i; n += (int)strlen(s); } printf("%d\n", n + last); return 0; }
)QS"},
};

// Best run time of a C kernel built by `compiler` (with `flags`), or -1.
double TimeC(const TKernel& k, const char* compiler, const char* flags, int repeats, std::string& output) {
    const std::string file = TempPath("kernel.c"), program = TempPath(std::string("kernel_") + compiler);
    WriteFile(file, k.C);
    double best = -1;
    if (TimeCommand(std::string(compiler) + " '" + file + "' -o '" + program + "' " + flags) >= 0) {
        for (int r = 0; r < repeats; ++r) {
            const double t = TimeCommand("'" + program + "'", &output);
            if (t >= 0 && (best < 0 || t < best)) best = t;
        }
    }
    std::filesystem::remove(file);
    std::filesystem::remove(program);
    return best;
}

void Kernels(int repeats, const std::string& pattern) {
    std::printf("\nkernels (best of %d, seconds)          script      tcc   gcc -O0   script/tcc\n", repeats);
    const bool tcc = Have("tcc"), gcc = Have("gcc");
    for (const TKernel& k : kKernels) {
        if (!pattern.empty() && std::string(k.Name).find(pattern) == std::string::npos) continue;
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
        const double tTcc = tcc ? TimeC(k, "tcc", "-lm", repeats, tccOutput) : -1;
        const double tGcc = gcc ? TimeC(k, "gcc", "-O0 -w -lm", repeats, gccOutput) : -1;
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
    if (only != "compile") Kernels(repeats, argc > 4 ? argv[4] : "");
    return 0;
}
