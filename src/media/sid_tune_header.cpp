#include "media/sid_tune_header.h"

#include <algorithm>

namespace {

uint16_t Big16(const std::string& s, size_t at) {
    return uint16_t((uint8_t(s[at]) << 8) | uint8_t(s[at + 1]));
}

uint32_t Big32(const std::string& s, size_t at) {
    return uint32_t(Big16(s, at)) << 16 | Big16(s, at + 2);
}

// The header's texts end at their first 0 or $A0 byte.
std::string HeaderText(const std::string& s, size_t at) {
    std::string text;
    for (size_t i = at; i < at + 32 && s[i] != 0 && uint8_t(s[i]) != 0xA0; i++)
        text += s[i];
    return text;
}

// Largest run of pages not marked taken; the lowest wins a tie. Length 0 when none.
void LargestFreeRun(const bool taken[256], uint8_t& start, uint8_t& length) {
    start = 0xFF, length = 0;
    int runStart = -1;
    for (int page = 0; page <= 256; page++) {
        bool free = page < 256 && !taken[page];
        if (free && runStart < 0) runStart = page;
        if (!free && runStart >= 0) {
            int run = page - runStart;
            if (run > length) start = uint8_t(runStart), length = uint8_t(run);
            runStart = -1;
        }
    }
}

} // namespace

bool ParseTune(const std::string& file, TTune& tune) {
    tune = TTune{};
    if (file.size() < 118) return false;
    std::string magic = file.substr(0, 4);
    if (magic != "PSID" && magic != "RSID") return false;
    tune.Rsid = magic == "RSID";
    tune.Version = Big16(file, 4);
    // Versions 3 and 4 are version 2 plus the addresses of a second and third SID (bytes 122, 123),
    // which the one SID here ignores: their tunes play on it.
    if (tune.Version < 1 || tune.Version > 4) return false;
    if (tune.Rsid && tune.Version == 1) return false;
    size_t dataStart = tune.Version == 1 ? 118 : 124;
    if (file.size() < dataStart) return false;

    tune.LoadAddress = Big16(file, 8);
    tune.InitAddress = Big16(file, 10);
    tune.PlayAddress = Big16(file, 12);
    tune.Songs = Big16(file, 14);
    tune.StartSong = Big16(file, 16);
    tune.Speed = Big32(file, 18);
    tune.Name = HeaderText(file, 22);
    tune.Author = HeaderText(file, 54);
    tune.Released = HeaderText(file, 86);
    if (tune.Version >= 2) {
        tune.Flags = Big16(file, 118);
        tune.StartPage = uint8_t(file[120]);
        tune.PageLength = uint8_t(file[121]);
    }
    if (tune.Flags & 1) return false;

    bool flag1 = tune.Flags & 2;
    if (tune.Rsid) {
        tune.Mode = flag1 ? TTuneMode::RsidBasic : TTuneMode::RsidA;
        tune.Speed = 0xFFFFFFFF;
    } else {
        tune.Mode = tune.Version == 1 || flag1 ? TTuneMode::DriverA : TTuneMode::DriverB;
    }

    tune.Data = file.substr(dataStart);
    if (tune.LoadAddress == 0) {
        if (tune.Data.size() < 2) return false;
        tune.LoadAddress = uint16_t(uint8_t(tune.Data[0]) | uint8_t(tune.Data[1]) << 8);
        tune.Data.erase(0, 2);
    }
    // Data that would run past $FFFF is refused rather than wrapped into low memory.
    if (tune.Data.empty() || tune.LoadAddress + tune.Data.size() > 0x10000) return false;

    // A tune without songs has one; a start song outside 1..songs starts the first.
    if (tune.Songs == 0) tune.Songs = 1;
    if (tune.StartSong == 0 || tune.StartSong > tune.Songs) tune.StartSong = 1;
    return true;
}

bool ChooseDriverArea(TTune& tune) {
    if (tune.StartPage == 0xFF) return false;
    unsigned tuneFirst = tune.LoadAddress >> 8;
    unsigned tuneLast = (tune.LoadAddress + tune.Data.size() - 1) >> 8;
    unsigned givenFirst = tune.StartPage, givenLast = tune.StartPage + tune.PageLength - 1;
    // A given area that holds any of the tune is searched around, so the driver never
    // overwrites tune data.
    bool overlaps = tune.PageLength > 0 && tuneFirst <= givenLast && givenFirst <= tuneLast;

    // Driver B's loader writes a cartridge signature at $8000-$8008 itself: page $80 never holds
    // the driver. A given area that includes it keeps its larger part on either side.
    const bool cartridgePage = tune.Mode == TTuneMode::DriverB;
    bool taken[256] = {};
    auto take = [&](unsigned first, unsigned last) {
        for (unsigned p = first; p <= last && p < 256; p++)
            taken[p] = true;
    };
    if (cartridgePage && tune.StartPage != 0 && !overlaps && givenFirst <= 0x80 && 0x80 <= givenLast) {
        take(0x00, 0xFF);
        for (unsigned p = givenFirst; p <= givenLast && p < 256; p++)
            taken[p] = p == 0x80;
        uint8_t start = 0xFF, length = 0;
        LargestFreeRun(taken, start, length);
        if (length >= 2) {
            tune.StartPage = start;
            tune.PageLength = length;
            return true;
        }
        overlaps = true; // nothing usable in it: search elsewhere
        std::fill(std::begin(taken), std::end(taken), false);
    }
    if (tune.StartPage == 0 || overlaps) {
        if (cartridgePage) take(0x80, 0x80);
        take(0x00, 0x03);
        take(0xA0, 0xBF);
        take(0xD0, 0xFF);
        take(tuneFirst, tuneLast);
        if (tune.StartPage != 0) take(givenFirst, givenLast);
        LargestFreeRun(taken, tune.StartPage, tune.PageLength);
    }
    return tune.StartPage != 0xFF && tune.PageLength >= 2;
}
