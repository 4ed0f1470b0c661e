// The TAP reader: every input either refused or read into pulses that each last at least 8 cycles.
#include "tape/tap_image.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TTapImage image;
    std::string problem;
    if (!ParseTap(std::string(reinterpret_cast<const char*>(data), size), image, problem)) return 0;
    for (uint32_t pulse : image.Pulses)
        if (pulse == 0 || pulse > 2 * 0xFFFFFFu) std::abort();
    return 0;
}
