// The T64 archive reader: the directory of any input, and each program it finds taken out as a PRG.
#include "media/t64_image.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file(reinterpret_cast<const char*>(data), size);
    TT64Image image;
    std::string problem;
    if (!ParseT64(file, image, problem)) return 0;
    for (const TT64Entry& entry : image.Entries) {
        if (entry.End < entry.Start || entry.End > 0x10000 || entry.Offset >= size) std::abort();
        if (T64ProgramFile(file, entry).size() > 2 + entry.Length()) std::abort();
    }
    return 0;
}
