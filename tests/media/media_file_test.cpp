// What a file handed to the emulator is: by its first bytes where a format has a signature (under any
// name), else by its extension; refusals name the file and the reason.
#include "common/crt_builder.h"
#include "common/t64_builder.h"
#include "common/temp_dir.h"
#include "common/tune_builder.h"
#include "media/d64_image.h"
#include "media/media_file.h"

#include <gtest/gtest.h>

namespace {

std::string Tune(const char* magic, uint16_t version, uint16_t flags = 0) {
    TuneSpec spec;
    spec.magic = magic, spec.version = version, spec.flags = flags;
    return MakeTune(spec);
}

// A G64 of empty tables for `halfTracks`, with track 1's entry at `firstOffset`.
std::string G64(int halfTracks, uint32_t firstOffset) {
    std::string bytes = "GCR-1541";
    bytes += char(0);
    bytes += char(halfTracks);
    bytes += "\xF8\x1E"; // 7,928 bytes a track
    bytes += std::string(size_t(halfTracks) * 8, '\0');
    for (int i = 0; i < 4; i++)
        bytes[size_t(12 + i)] = char(firstOffset >> (8 * i));
    return bytes;
}

TEST(MediaFile, KindsAndRefusals) {
    TTempDir dir;
    std::string d64(d64::kStandardSize, '\0');
    struct Case {
        const char* name;
        std::string bytes;
        TMediaKind kind;
        const char* refusal; // part of the text
    } cases[] = {
        {"game.prg", std::string("\x01\x08\x00", 3), TMediaKind::Program, ""},
        {"GAME.P00",
         std::string("C64File\0GAME", 12) + std::string(14, '\0') + std::string("\x01\x08\x00", 3),
         TMediaKind::Program, ""},
        {"tune.sid", MakeTune({}), TMediaKind::Tune, ""},
        {"v4.sid", Tune("RSID", 4), TMediaKind::Tune, ""},
        {"disk.d64", d64, TMediaKind::DiskImage, ""},
        {"Disk.D64", d64 + std::string(683, '\0'), TMediaKind::DiskImage, ""}, // with error bytes
        {"game.crt", MakeCrt(0, 0, 1, {{0, 0x8000, std::string(0x2000, 'x')}}), TMediaKind::Cartridge, ""},
        {"renamed.prg", MakeCrt(0, 0, 1, {{0, 0x8000, std::string(0x2000, 'x')}}), TMediaKind::Cartridge, ""},
        {"empty.crt", "C64 CARTRIDGE   " + std::string(48, '\0'), TMediaKind::Refused,
         "empty.crt is a damaged cartridge image: the image holds no chip"},
        {"broken.crt", std::string(100, 'x'), TMediaKind::Refused,
         "broken.crt is a damaged cartridge image: no CRT signature"},
        {"expert.crt", MakeCrt(6, 0, 1, {{0, 0x8000, std::string(0x2000, 'x')}}), TMediaKind::Refused,
         "expert.crt is a cartridge of hardware type 6 (Expert Cartridge), which this C64 does not emulate"},
        {"game.tap", "C64-TAPE-RAW" + std::string(20, '\1'), TMediaKind::TapeImage, ""},
        {"bad.tap", "C64-TAPE-RAW\x07" + std::string(20, '\1'), TMediaKind::Refused,
         "bad.tap is a damaged TAP image: version 7 is unknown"},
        {"game.t64", MakeT64({{"GAME", 0x0801, 0, "abc"}}), TMediaKind::TapeArchive, ""},
        {"archive.prg", MakeT64({{"GAME", 0x0801, 0, "abc"}}), TMediaKind::TapeArchive, ""},
        {"broken.t64", "C64S tape file" + std::string(50, ' '), TMediaKind::Refused,
         "broken.t64 is a damaged T64 archive: the directory is cut short"},
        {"disk.d71", std::string(349696, '\0'), TMediaKind::Refused, "D71 (1571) disk image"},
        {"disk.d81", std::string(819200, '\0'), TMediaKind::Refused, "D81 (1581) disk image"},
        {"disk.g64", G64(84, 0), TMediaKind::DiskImage, ""},
        {"renamed.d64", G64(42, 0), TMediaKind::DiskImage, ""},
        {"cut.g64", G64(84, 0).substr(0, 100), TMediaKind::Refused,
         "cut.g64 is a damaged G64 image: its track tables are cut short"},
        {"many.g64", G64(200, 0), TMediaKind::Refused,
         "many.g64 is a damaged G64 image: 200 half-tracks (1 to 84)"},
        {"far.g64", G64(84, 100000), TMediaKind::Refused,
         "far.g64 is a damaged G64 image: track 1 lies outside the file"},
        {"plain.g64", std::string(700, 'x'), TMediaKind::Refused, "plain.g64 is no G64 image (no signature)"},
        {"short.d64", std::string(1000, '\0'), TMediaKind::Refused,
         "short.d64 is no readable D64 disk image"},
        {"v5.sid", Tune("PSID", 5), TMediaKind::Refused, "SID tune this player cannot play"},
        {"mus.sid", Tune("PSID", 2, 1), TMediaKind::Refused, "SID tune this player cannot play"},
        {"tiny.prg", "\x01\x08", TMediaKind::Refused, "too short to be a program"},
        {"empty.p00", std::string("C64File\0", 8) + std::string(20, '\0'), TMediaKind::Refused, "too short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMediaFile file = ClassifyMediaFile(dir.Write(c.name, c.bytes));
        EXPECT_EQ(file.Kind, c.kind);
        EXPECT_NE(file.Refusal.find(c.refusal), std::string::npos) << file.Refusal;
        if (c.kind != TMediaKind::Refused) {
            EXPECT_EQ(file.Refusal, "");
        }
    }

    TMediaFile missing = ClassifyMediaFile(dir.File("missing.prg"));
    EXPECT_EQ(missing.Kind, TMediaKind::Refused);
    EXPECT_EQ(missing.Refusal, "cannot read missing.prg");
    EXPECT_EQ(ClassifyMediaFile(dir.Path().string()).Kind, TMediaKind::Refused) << "a folder";
}

} // namespace
