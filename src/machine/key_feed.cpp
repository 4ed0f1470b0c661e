#include "machine/key_feed.h"

#include <algorithm>

#include "cpu/cpu.h"
#include "machine/c64_core.h"

namespace {
constexpr uint8_t kShift = 0x10, kControl = 0x11, kAlt = 0x12;
constexpr uint32_t kRightShiftScanCode = 0x360000;
constexpr uint32_t kExtendedKey = 0x1000000;
// KERNAL keyboard buffer: count at $C6, ten characters from $0277.
constexpr uint32_t kBufferCount = 0xC6;
constexpr uint32_t kBuffer = 0x0277;
constexpr size_t kBufferSize = 10;
} // namespace

void KeyFeedStep(TC64Core& m) {
    TKeyFeed& f = m.KeyFeed;
    if (f.PendingKey) {
        if (f.PendingKey != kShift) m.KeyUp(f.PendingParameter, f.PendingKey);
        f.PendingKey = 0;
        f.PendingParameter = 0;
    } else if (!f.Keys.empty()) {
        const uint8_t key = uint8_t(f.Keys[0]);
        f.Keys.erase(0, 1);
        f.PendingKey = key;
        if (f.Keys.empty() || (key != kShift && key != kControl && key != kAlt)) {
            f.PendingParameter = 0;
            m.KeyDown(0, key);
        } else {
            f.PendingParameter = key == kShift ? kRightShiftScanCode : kExtendedKey;
            if (f.Keys[0] == '1')
                m.KeyDown(f.PendingParameter, key);
            else
                m.KeyUp(f.PendingParameter, key);
            f.Keys.erase(0, 1);
        }
    }

    uint8_t* ram = m.CPU->Ram;
    if (!f.KernalKeys.empty() && ram[kBufferCount] == 0) {
        const size_t n = std::min(kBufferSize, f.KernalKeys.size());
        ram[kBufferCount] = uint8_t(n);
        std::copy_n(f.KernalKeys.begin(), n, ram + kBuffer);
        f.KernalKeys.erase(0, n);
    }
}
