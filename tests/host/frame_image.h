// Test helpers that look at pictures of the C64 screen: RGB images read from X screenshots (PPM), and
// the text of the 40 x 25 character screen recovered by matching 8 x 8 cells against the character ROM.
#pragma once
#include "common/rgb_image.h"
#include "common/screen_text.h"
#include <cstdint>
#include <string>
#include <vector>

bool ReadPpm(const std::string& data, TRgbImage& image); // binary P6 in memory

// Reads the 25 lines of text (trailing blanks removed) from the frame whose top-left pixel lies at
// (left, top) of the image, with the display window in its standard place (frame column 32, row 35).
// Cells whose ink is neither background nor a glyph read as '?'. `characters` is the 4 KB ROM.
std::vector<std::string> ScreenText(const TRgbImage& image, int left, int top, const uint8_t* characters);

std::string ReadCharacterRom(const std::string& folder); // empty when missing
