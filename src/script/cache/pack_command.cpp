#include "script/cache/pack_command.h"

#include "script/cache/aplib.h"
#include "support/qiva_stream.h"

#include <cstdio>
#include <fstream>

namespace {

bool ReadWholeFile(const std::string& path, std::string& data) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    data.assign(std::istreambuf_iterator<char>(in), {});
    return !in.bad();
}

} // namespace

int RunPackCommand(bool unpack, const std::string& inputPath, const std::string& outputPath) {
    std::string input, output;
    if (!ReadWholeFile(inputPath, input)) {
        std::fprintf(stderr, "zantrix: cannot read %s\n", inputPath.c_str());
        return 1;
    }
    if (unpack) {
        if (!AplibDecompress(input, output, size_t(TQivaStream::kMaxSize))) {
            std::fprintf(stderr, "zantrix: %s is not a complete compressed block (%zu bytes decoded)\n",
                         inputPath.c_str(), output.size());
            return 1;
        }
    } else {
        output = AplibCompress(input);
        if (output.empty() && !input.empty()) {
            std::fprintf(stderr, "zantrix: %s is too large to compress\n", inputPath.c_str());
            return 1;
        }
    }
    std::ofstream out(outputPath, std::ios::binary | std::ios::trunc);
    out.write(output.data(), std::streamsize(output.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "zantrix: cannot write %s\n", outputPath.c_str());
        return 1;
    }
    std::fprintf(stderr, "zantrix: %s: %zu bytes -> %s: %zu bytes\n", inputPath.c_str(), input.size(),
                 outputPath.c_str(), output.size());
    return 0;
}
