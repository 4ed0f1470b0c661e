// What a file handed to the emulator is, by its name and first bytes: a program (PRG, P00), a SID tune,
// a D64 or G64 disk image, a T64 tape archive, a CRT cartridge image, a TAP tape image, or something
// this machine cannot use (other disk formats, a damaged T64 or CRT, a cartridge type not emulated, a
// D64 too short to read, a damaged G64, a tune of an unknown version), with the reason in words.
#pragma once
#include <cstdint>
#include <string>

enum class TMediaKind : uint8_t { Program, Tune, DiskImage, TapeArchive, Cartridge, TapeImage, Refused };

struct TMediaFile {
    TMediaKind Kind = TMediaKind::Refused;
    std::string
        Refusal; // for Refused: "game.d81 is a D81 (1581) disk image; the 1541 here reads D64 images only"
};

TMediaFile ClassifyMediaFile(const std::string& path);

// True for a file of a format this machine refuses (cartridge, tape, other disk images), known by
// its signature or its extension: named in place of a script, it is refused, not compiled.
bool IsForeignMediaFile(const std::string& path);
