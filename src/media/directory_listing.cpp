// The directory as a BASIC program loaded at $0401: a header line (line 0, disk name in reverse),
// one line per file numbered with its block count, and a last line numbered with the free blocks.
// Line links are all $0101; BASIC's LOAD relinks them. Lines are produced a directory block at a
// time into channel 0's buffer.
#include "media/d64_bam.h"
#include "media/disk_drive.h"
#include "media/drive_names.h"
#include <cstring>

static const char kTypeNames[16][4] = {"DEL", "SEQ", "PRG", "USR", "REL", "EL?", "EQ?", "RG?",
                                       "SR?", "EL?", "L??", "Q??", "G??", "R??", "L??", "???"};

namespace {

// Appends bytes to a channel's data area.
struct TLineWriter {
    TDriveChannel& Channel;
    void Byte(uint8_t b) { Channel.Block[2 + Channel.Length++] = b; }
    void Bytes(const uint8_t* p, int n) {
        for (int i = 0; i < n; ++i)
            Byte(p[i]);
    }
    void Text(const char* s) {
        while (*s)
            Byte(uint8_t(*s++));
    }
    void Word(int value) {
        Byte(uint8_t(value));
        Byte(uint8_t(value >> 8));
    }
};

} // namespace

void TDiskDrive::StartListing(const std::string& name) {
    ListPattern = name.rfind("$0:", 0) == 0 ? drive_names::Pad(name.substr(3)) : drive_names::Pad("*");
    TDriveChannel& ch = Channels[0];
    ch.Length = ch.Position = 0;
    TLineWriter line{ch};
    line.Word(0x0401);
    line.Word(0x0101);
    line.Word(0);
    line.Byte(0x12);
    line.Byte('"');
    for (int i = 0; i < 16; ++i) {
        uint8_t c = Bam[d64::kBamNameOffset + i];
        line.Byte(c == 0xA0 ? ' ' : c);
    }
    line.Byte('"');
    line.Byte(' ');
    line.Bytes(Bam + d64::kBamIdOffset, 2);
    line.Byte(' ');
    line.Bytes(Bam + d64::kBamDosTypeOffset, 2);
    line.Byte(0);
    ch.Mode = kChannelListing;
    ListTrack = Bam[0];
    ListSector = Bam[1];
    ListChain.Clear();
}

void TDiskDrive::NextListingLines() {
    TDriveChannel& ch = Channels[0];
    ch.Length = ch.Position = 0;
    TLineWriter line{ch};
    while (ch.Length == 0 && ListTrack != 0) {
        // A directory that links back into itself, or to a block that cannot be read, ends here.
        if (!ListChain.Visit(ListTrack, ListSector) || !Image.ReadBlock(ListTrack, ListSector, ListBlock)) {
            ListTrack = 0;
            break;
        }
        for (int k = 0; k < 8; ++k) {
            const uint8_t* entry = ListBlock + 32 * k;
            uint8_t type = entry[2];
            if (type == 0 || !drive_names::Matches(ListPattern, entry + 5)) continue;
            int blocks = entry[30] | entry[31] << 8;
            line.Word(0x0101);
            line.Word(blocks);
            line.Text(blocks >= 100 ? " " : blocks >= 10 ? "  " : "   ");
            line.Byte('"');
            bool padded = false;
            for (int i = 0; i < 16; ++i) {
                uint8_t c = entry[5 + i];
                if (c == 0xA0) {
                    line.Byte(padded ? ' ' : '"');
                    padded = true;
                } else {
                    line.Byte(c);
                }
            }
            line.Byte(padded ? ' ' : '"');
            line.Byte(type & 0x80 ? ' ' : '*');
            line.Text(kTypeNames[type & 0x0F]);
            line.Byte(type & 0x40 ? '<' : ' ');
            line.Byte(0);
        }
        ListTrack = ListBlock[0];
        ListSector = ListBlock[1];
    }
    if (ch.Length != 0) return;
    line.Word(0x0101);
    line.Word(FreeBlocks());
    line.Text("BLOCKS FREE.");
    line.Word(0);
    line.Word(0);
    ch.Mode = kChannelLast;
}
