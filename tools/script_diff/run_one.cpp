// Runs one script of a differential pair (a kept seed_N.qs) through the engine, in a child process
// so that a crash or an endless loop is reported, and prints its output. With the C program of the
// pair (seed_N.c beside it, or named as the second argument) it runs that through tcc as the
// differential test does, prints both outputs and says whether they agree (exit status 1 if not).
#include "script/differential/differential_runner.h"

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s SCRIPT.qs [PROGRAM.c]\n", argv[0]);
        return 2;
    }
    const std::string script = ReadWholeFile(argv[1]);
    if (script.empty() && !std::filesystem::exists(argv[1])) {
        std::fprintf(stderr, "%s: no such file\n", argv[1]);
        return 2;
    }
    std::filesystem::path c =
        argc == 3 ? std::filesystem::path(argv[2]) : std::filesystem::path(argv[1]).replace_extension(".c");
    const std::string output = differential::RunScript(script);
    if (!std::filesystem::exists(c)) {
        std::fputs(output.c_str(), stdout);
        return 0;
    }
    const TTempDir dir("script_diff");
    const std::string expected = differential::RunC(dir, ReadWholeFile(c.string()));
    std::printf("== engine\n%s\n== tcc (%s)\n%s\n", output.c_str(), c.string().c_str(), expected.c_str());
    std::printf(output == expected ? "== the same\n" : "== different\n");
    return output == expected ? 0 : 1;
}
