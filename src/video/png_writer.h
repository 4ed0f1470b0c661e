// Writes the VIC-II frame buffer as an 8-bit palette PNG through the chip's 16-colour palette.
#pragma once
#include <string>

class TVIC;

// Returns false (and leaves no partial file) when the file cannot be written.
bool WriteFramePNG(const TVIC& vic, const std::string& path);
