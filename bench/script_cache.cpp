// Compile time of a large generated script against loading its compiled-code cache: the same
// Compile call, once compiling (and writing the cache), then taking the cache, compressed and plain.
//
//   bench_script_cache [functions]   (default 4000 functions of 8 lines)
#include "script/engine/qiva_script.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string LargeScript(int functions) {
    std::string s;
    for (int i = 0; i < functions; ++i) {
        std::string n = std::to_string(i);
        s += "int f" + n + "(int a, int b) {\n  int c = a * " + n + " + b;\n  if (c > 1000) c = c % 997;\n";
        s += "  while (b > 0) { c = c + b; b = b - 1; }\n  string t = \"value \" + \"" + n + "\";\n";
        s += "  return c + length(t);\n}\n";
    }
    s += "void main() { printf(f0(1, 2)); }\n";
    return s;
}

// Compiles `source` as "big.qs" with a cache in `folder`; the time of the Compile call.
double CompileOnce(const std::string& folder, const std::string& source, bool compress, bool& fromCache) {
    std::unique_ptr<TQivaScript> engine(new TQivaScript(folder, ""));
    engine->CompressCache = compress;
    double t = Seconds();
    bool ok = engine->Compile(source, "big.qs");
    t = Seconds() - t;
    if (!ok) std::fprintf(stderr, "compile failed: %s\n", engine->ErrorText().substr(0, 300).c_str());
    fromCache = engine->LoadedFromCache();
    return t;
}

} // namespace

int main(int argc, char** argv) {
    int functions = argc > 1 ? std::atoi(argv[1]) : 4000;
    std::string source = LargeScript(functions);
    std::string folder = (std::filesystem::temp_directory_path() / "zantrix_bench_cache").string();
    size_t lines = 0;
    for (char c : source)
        lines += c == '\n';
    std::printf("script: %zu lines, %zu bytes\n", lines, source.size());
    for (bool compress : {true, false}) {
        std::filesystem::remove_all(folder);
        bool fromCache = false;
        double compile = CompileOnce(folder, source, compress, fromCache);
        double best = 1e30;
        for (int i = 0; i < 5; ++i) {
            double t = CompileOnce(folder, source, compress, fromCache);
            if (!fromCache) std::fprintf(stderr, "warning: the cache was not taken\n");
            if (t < best) best = t;
        }
        auto size = std::filesystem::file_size(folder + "/big.qsc");
        std::printf("%-10s compile (and write the cache) %8.1f ms   compile from the cache %7.1f ms   cache "
                    "file %zu bytes\n",
                    compress ? "compressed" : "plain", compile * 1e3, best * 1e3, size_t(size));
    }
    std::filesystem::remove_all(folder);
    return 0;
}
