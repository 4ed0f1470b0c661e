// Builds PSID/RSID files for tests.
#pragma once
#include <cstdint>
#include <string>

struct TuneSpec {
    const char* magic = "PSID";
    uint16_t version = 2;
    uint16_t load = 0x1000, init = 0x1000, play = 0x1003;
    uint16_t songs = 1, start = 1;
    uint32_t speed = 0;
    uint16_t flags = 0;
    uint8_t startPage = 0, pageLength = 0;
    size_t dataSize = 0x1000;
    std::string data; // when set, the tune's bytes instead of dataSize filler bytes
};

inline std::string MakeTune(const TuneSpec& t) {
    std::string f(t.version == 1 ? 118 : 124, '\0');
    auto put16 = [&](size_t at, uint16_t v) { f[at] = char(v >> 8), f[at + 1] = char(v); };
    f.replace(0, 4, t.magic);
    put16(4, t.version);
    put16(6, uint16_t(f.size()));
    put16(8, t.load);
    put16(10, t.init);
    put16(12, t.play);
    put16(14, t.songs);
    put16(16, t.start);
    put16(18, uint16_t(t.speed >> 16));
    put16(20, uint16_t(t.speed));
    f.replace(22, 5, "TITLE");
    f[54] = char(0xA0);
    if (t.version >= 2) {
        put16(118, t.flags);
        f[120] = char(t.startPage);
        f[121] = char(t.pageLength);
    }
    if (t.version >= 3) f[122] = char(0x42); // a second SID at $D420
    if (t.version >= 4) f[123] = char(0x50); // a third at $D500
    return f + (t.data.empty() ? std::string(t.dataSize, '\x60') : t.data);
}
