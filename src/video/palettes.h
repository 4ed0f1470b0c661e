// The palettes the picture can be shown with: the machine's own (TVIC::Palette, the default) and
// palettes measured on real PAL VIC-II chips. Each is 16 RGB triples in colour-number order.
#pragma once
#include <cstdint>
#include <string>

using TPaletteColours = uint8_t[16][3];

struct TNamedPalette {
    const char* Name;
    const TPaletteColours* Colours;
};

// The palette called `name` ("default", "pepto", "colodore"); nullptr for another name.
const TPaletteColours* FindPalette(const std::string& name);
// The names, as "default, pepto, colodore".
std::string PaletteNames();
