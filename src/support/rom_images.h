// The Commodore ROM images: BASIC 901226-01, character ROM 901225-01, KERNAL 901227-03.
//
// They are not shipped with the program. Each image is taken from the first folder that has it, in
// this order: the --roms folder, $ZANTRIX_ROMS, roms/ beside the executable,
// ~/.local/share/zantrix/roms. A file is found under its full name (basic-901226-01.bin,
// characters-901225-01.bin, kernal-901227-03.bin) or its short alias (basic, chargen, kernal).
// A build configured with -DZANTRIX_EMBED_ROMS=DIR carries images that are used when no folder
// has them.
#pragma once
#include <cstdint>
#include <string>

struct TRomImages {
    uint8_t Basic[8192];
    uint8_t Characters[4096];
    uint8_t Kernal[8192];
};

// Fills `images` and returns true when all three were found with the right sizes; `report` then
// holds warnings only (an image with an unknown CRC-32 is used, with a warning naming the file).
// Returns false with the reason in `report`: a file of the wrong size (named), or the images that
// are missing with the folders searched. `romsOption` is the --roms folder, empty when not given.
bool LoadRomImages(const std::string& romsOption, TRomImages& images, std::string& report);

// The 1541's DOS ROM, the drive's $C000-$FFFF: 325302-01 with 901229-05 (the 1541's two chips in one
// file, dos1541-325302-01+901229-05.bin) or 251968-03 (the 1541-II's, dos1541ii-251968-03.bin),
// searched in the same folders and in that order; the alias is dos1541. Only the true drive needs it.
struct TDriveRomImage {
    uint8_t Dos[16384];
};

// Like LoadRomImages for the drive's ROM: true when found with the right size (`report` then holds
// warnings only), false with the reason, which says that the true drive is unavailable.
bool LoadDriveRomImage(const std::string& romsOption, TDriveRomImage& image, std::string& report);

// One line per image telling where it came from, as LoadRomImages and LoadDriveRomImage took it last
// (empty before).
std::string DescribeRomSources();
