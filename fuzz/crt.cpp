// The CRT reader and the cartridge made from what it accepts: every register write of I/O 1 and
// I/O 2 once with flash writes between, each followed by reads of ROML, ROMH, the registers and
// the video chip's view of ROMH, a press of the freeze button now and then; then the image saved
// and read again.
#include "cartridge/cartridge.h"
#include "cartridge/crt_image.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file(reinterpret_cast<const char*>(data), size);
    TCrtImage image;
    std::string problem;
    if (!ParseCrt(file, image, problem)) return 0;
    auto cartridge = TCartridge::Create(image, problem);
    if (!cartridge) return 0;
    volatile uint8_t sink = 0;
    for (uint32_t address = 0xDE00; address < 0xE000; address += 0x41) {
        const uint8_t value = uint8_t(address ^ (size ? data[address % size] : 0));
        cartridge->WriteIO(address, value);
        cartridge->WriteLow(0x8000 + ((address * 7) & 0x1FFF), value);
        cartridge->WriteHigh(0xE000 + ((address * 13) & 0x1FFF), value);
        sink = sink + cartridge->ReadLow(0x8000 + address) + cartridge->ReadHigh(0xA000 + address) +
               cartridge->ReadIO(address, value) + cartridge->VideoHigh()[address & 0x0FFF];
        if ((value & 0x1F) == 0x1F) cartridge->Freeze();
    }
    TCrtImage saved;
    if (!ParseCrt(cartridge->SaveCrt(), saved, problem) && problem != "the image holds no chip") std::abort();
    cartridge->Reset();
    return 0;
}
