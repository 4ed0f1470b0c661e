// Writes the VIC-II frame buffer as an 8-bit palette PNG through the chip's 16-colour palette.
#pragma once
#include <cstdint>
#include <string>

class TVIC;

// Returns false (and leaves no partial file) when the file cannot be written. `palette`: 16 RGB
// triples to write the colours with; nullptr for the chip's own.
bool WriteFramePNG(const TVIC& vic, const std::string& path, const uint8_t (*palette)[3] = nullptr);
