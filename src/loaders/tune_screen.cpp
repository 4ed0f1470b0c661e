#include "loaders/tune_screen.h"

#include <string>

#include "cpu/cpu.h"
#include "machine/c64_core.h"
#include "video/vic.h"

namespace {

constexpr uint32_t kScreen = 0x0400, kColumns = 40, kRows = 25;
constexpr uint8_t kWhite = 1, kLightBlue = 14;

bool Overlaps(uint32_t start, uint32_t length, uint32_t otherStart, uint32_t otherLength) {
    return start < otherStart + otherLength && otherStart < start + length;
}

} // namespace

uint8_t TuneTextScreenCode(char c) {
    if (c >= 'a' && c <= 'z') return uint8_t(c - 'a' + 1);
    if (c >= '@' && c <= ']' && c != '\\') return uint8_t(c - '@'); // @, A-Z, [ and ]
    if (c >= ' ' && c <= '?') return uint8_t(c);
    return '?';
}

void ShowTuneScreen(TC64Core& m, uint32_t song, uint32_t driverStart, uint32_t driverLength) {
    const TTune& tune = m.Tune;
    std::string lines[kRows];
    lines[2] = " NAME";
    lines[3] = "   " + tune.Name;
    lines[5] = " AUTHOR";
    lines[6] = "   " + tune.Author;
    lines[8] = " RELEASED";
    lines[9] = "   " + tune.Released;
    lines[11] = " SONG " + std::to_string(song) + " OF " + std::to_string(tune.Songs);
    if (tune.Songs > 1) lines[13] = " + AND - CHOOSE THE SONG";

    for (uint32_t row = 0; row < kRows; ++row) {
        const uint32_t at = kScreen + row * kColumns;
        if (Overlaps(at, kColumns, tune.LoadAddress, uint32_t(tune.Data.size())) ||
            Overlaps(at, kColumns, driverStart, driverLength))
            continue;
        // Names in capitals, values in white: the texts stand out from their headings.
        const bool heading = row == 2 || row == 5 || row == 8 || row == 11 || row == 13;
        for (uint32_t column = 0; column < kColumns; ++column) {
            const std::string& line = lines[row];
            m.CPU->WriteByte(at + column, column < line.size() ? TuneTextScreenCode(line[column]) : ' ');
            m.VIC->WriteColorRAM(row * kColumns + column, heading ? kLightBlue : kWhite);
        }
    }
}
