// The o65 relocator on arbitrary images. Input: two bytes of the new text base (little endian),
// then the image. The relocated text segment must lie inside the image.
#include "fuzz_support.h"
#include "media/o65_relocator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    uint16_t base = uint16_t(data[0] | data[1] << 8);
    // An exact-size copy, so reads past the end are caught.
    std::vector<uint8_t> image(data + 2, data + size);
    TO65Text text;
    if (RelocateO65(image.data(), uint32_t(image.size()), base, text)) {
        const uint8_t* begin = image.data();
        const uint8_t* end = begin + image.size();
        if (text.Text < begin || text.Text > end || text.Length > uint32_t(end - text.Text))
            fuzz::Fail("text segment outside the image");
    }
    return 0;
}
