// Decodes arbitrary blocks (size prefix or "AP32" header), and checks that the encoder's block for
// the same bytes decodes back to them.
#include "script/cache/aplib.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string out;
    AplibDecompress(data, size, out, size_t(1) << 24);
    if (out.size() > (size_t(1) << 24)) std::abort();
    if (size > 0) AplibDecodeStream(data + 1, size - 1, out, data[0] * 97u);

    if (size <= 1024) { // the encoder is the slow half; small inputs keep the decoder busy
        std::string block = AplibCompress(data, size), back;
        if (!AplibDecompress(block, back) || back != std::string(reinterpret_cast<const char*>(data), size))
            std::abort();
    }
    return 0;
}
