#include "media/disk_drive.h"

#include "media/bus_status.h"
#include "media/d64_bam.h"
#include "media/drive_names.h"
#include <cstdio>
#include <cstring>

static const char* const kStatusTexts[] = {
    "00, OK",           "25,WRITE ERROR",       "26,WRITE PROTECT ON",
    "30,SYNTAX ERROR",  "33,SYNTAX ERROR",      "60,WRITE FILE OPEN",
    "61,FILE NOT OPEN", "62,FILE NOT FOUND",    "67,ILLEGAL TRACK OR SECTOR",
    "70,NO CHANNEL",    "73,CBM DOS V2.6 1541", "74,DRIVE NOT READY",
    "34,SYNTAX ERROR",  "63,FILE EXISTS",       "31,SYNTAX ERROR",
};

const char* DriveStatusText(TDriveStatus status) {
    return kStatusTexts[int(status)];
}

TDiskDrive::TDiskDrive() {
    ResetDrive();
}

void TDiskDrive::ResetDrive() {
    Image.Close();
    ImageName.clear();
    CommandString.clear();
    for (TDriveChannel& channel : Channels)
        channel = TDriveChannel();
    ListPattern.clear();
    ListTrack = ListSector = 0;
    SetStatus(TDriveStatus::DosVersion, 0, 0);
}

void TDiskDrive::SetStatus(TDriveStatus status, int track, int sector) {
    char text[64];
    int length = std::snprintf(text, sizeof text, "%s,%02d,%02d\r", DriveStatusText(status), track % 100,
                               sector % 100);
    TDriveChannel& channel = Channels[kCommandChannel];
    std::memcpy(channel.Block + 2, text, size_t(length));
    channel.Position = 0;
    channel.Length = uint16_t(length);
    channel.Mode = kChannelLast;
}

std::string TDiskDrive::StatusText() const {
    const TDriveChannel& channel = Channels[kCommandChannel];
    if (channel.Position >= channel.Length) return std::string();
    return std::string(reinterpret_cast<const char*>(channel.Block + 2 + channel.Position),
                       channel.Length - channel.Position);
}

int TDiskDrive::FreeBlocks() const {
    // The drive keeps track 18 for the directory and leaves it out of the count it reports.
    return d64::CountFreeBlocks(Bam) - Bam[4 * d64::kDirectoryTrack];
}

// ---------------------------------------------------------------------------------------------
// Image

bool TDiskDrive::AttachDisk() {
    if (Image.IsOpen()) return true;
    ForgetImage();
    if (ImageName.empty() && AskForImage) ImageName = AskForImage();
    if (ImageName.empty()) return false;
    // The name stays when this fails, so the next attempt tries the same file without asking.
    if (!Image.Open(ImageName)) return false;
    if (!Image.ReadBlock(d64::kDirectoryTrack, 0, Bam)) {
        Image.Close();
        return false;
    }
    return true;
}

void TDiskDrive::DetachDisk() {
    Image.Close();
    ForgetImage();
}

// Nothing read from one image may be written to another: the BAM copy, the directory block and
// search results, the listing and every file channel go. The status text stays.
void TDiskDrive::ForgetImage() {
    std::memset(Bam, 0, sizeof Bam);
    std::memset(DirBlock, 0, sizeof DirBlock);
    DirTrack = DirSector = EntryIndex = FoundTrack = FoundSector = 0;
    for (int channel = 0; channel < kChannels; ++channel)
        if (channel != kCommandChannel) Channels[channel] = TDriveChannel();
    ListPattern.clear();
    std::memset(ListBlock, 0, sizeof ListBlock);
    ListTrack = ListSector = 0;
    ListChain.Clear();
}

// Takes a free block for a file or the directory. A BAM that wrongly shows the BAM block or a block
// of the directory chain free is mended: such a block stays allocated and the next free one is taken.
bool TDiskDrive::AllocateBlock(int& track, int& sector) {
    while (d64::AllocateBlock(Bam, track, sector)) {
        if (!InDirectory(track, sector)) return true;
    }
    return false;
}

bool TDiskDrive::InDirectory(int track, int sector) const {
    if (track == d64::kDirectoryTrack && sector == 0) return true;
    uint8_t block[d64::kBlockSize];
    d64::TChainGuard chain;
    for (int t = Bam[0], s = Bam[1]; t != 0 && chain.Visit(t, s) && Image.ReadBlock(t, s, block);
         t = block[0], s = block[1])
        if (t == track && s == sector) return true;
    return false;
}

bool TDiskDrive::WriteProtected() {
    if (!Image.ReadOnly) return false;
    SetStatus(TDriveStatus::WriteProtectOn, 0, 0);
    return true;
}

bool TDiskDrive::WriteBam() {
    return Image.WriteBlock(d64::kDirectoryTrack, 0, Bam);
}

// ---------------------------------------------------------------------------------------------
// Directory

bool TDiskDrive::FindEntry(const std::string& name, bool exact, uint8_t type) {
    std::string padded = drive_names::Pad(name);
    d64::TChainGuard chain;
    int track = Bam[0], sector = Bam[1];
    while (track != 0 && chain.Visit(track, sector)) {
        if (!Image.ReadBlock(track, sector, DirBlock)) return false;
        DirTrack = uint8_t(track);
        DirSector = uint8_t(sector);
        for (int k = 0; k < 8; ++k) {
            const uint8_t* entry = DirBlock + 32 * k;
            if (entry[2] == 0 || (type != 0 && (entry[2] & 7) != type)) continue;
            bool match = exact ? std::memcmp(padded.data(), entry + 5, 16) == 0
                               : drive_names::Matches(padded, entry + 5);
            if (match) {
                EntryIndex = uint8_t(k);
                FoundTrack = entry[3];
                FoundSector = entry[4];
                return true;
            }
        }
        track = DirBlock[0];
        sector = DirBlock[1];
    }
    return false;
}

void TDiskDrive::FreeChainAfter(int track, int sector) {
    uint8_t block[d64::kBlockSize];
    d64::TChainGuard chain;
    while (chain.Visit(track, sector) && Image.ReadBlock(track, sector, block) && block[0] != 0) {
        track = block[0];
        sector = block[1];
        d64::FreeBlock(Bam, track, sector);
    }
}

// ---------------------------------------------------------------------------------------------
// Reading

bool TDiskDrive::LoadBlock(TDriveChannel& channel, int track, int sector) {
    // A block seen before means the chain runs in a circle: the file ends there.
    if (!channel.Chain.Visit(track, sector) || !Image.ReadBlock(track, sector, channel.Block)) {
        channel.Length = 0;
        channel.Mode = kChannelDone;
        return false;
    }
    channel.Position = 0;
    if (channel.Block[0] != 0) {
        channel.Length = 254;
        channel.Mode = kChannelFile;
    } else {
        channel.Length = channel.Block[1] == 0 ? 0 : channel.Block[1] - 1;
        channel.Mode = kChannelLast;
    }
    return true;
}

uint8_t TDiskDrive::OpenRead(int channel, const std::string& name) {
    SetStatus(TDriveStatus::Ok, 0, 0);
    if (!Image.IsOpen() || channel < 0 || channel >= kChannels) return bus::kBadState;
    TDriveChannel& ch = Channels[channel];
    ch.Position = 0;
    if (channel == kCommandChannel) return bus::kOk;
    ch.Writing = false;
    ch.Chain.Clear();
    if (!name.empty() && name[0] == '$') {
        if (channel == 0) {
            StartListing(name);
            return bus::kOk;
        }
        // On another channel the directory track reads as a plain file, BAM block first.
        return LoadBlock(ch, d64::kDirectoryTrack, 0) ? bus::kOk : bus::kTimeout;
    }
    if (!name.empty() && name[0] == '#') {
        ch.Length = 0;
        ch.Mode = kChannelDone;
        return bus::kOk;
    }
    // LOAD"*" (a name that starts with "*" on channel 0) takes the first program file: entries of
    // other types in front of it, such as the DEL lines of directory art, are passed over.
    const uint8_t type = channel == 0 && name[0] == '*' ? drive_names::kProgramType : 0;
    if (!FindEntry(drive_names::FileName(name), false, type)) {
        SetStatus(TDriveStatus::FileNotFound, 0, 0);
        ch.Length = ch.Position = 0;
        ch.Mode = kChannelDone;
        return bus::kFileNotFound;
    }
    return LoadBlock(ch, FoundTrack, FoundSector) ? bus::kOk : bus::kTimeout;
}

// Moves a file channel on to its next block. A link that cannot be followed (an invalid block,
// one already read, a failed read) or that leads to an empty last block ends the file here.
uint8_t TDiskDrive::AdvanceFile(TDriveChannel& channel) {
    int track = channel.Block[0], sector = channel.Block[1];
    if (!LoadBlock(channel, track, sector)) {
        SetStatus(TDriveStatus::IllegalTrackOrSector, track, sector);
        return bus::kEndOfFile;
    }
    if (channel.Length == 0) {
        channel.Mode = kChannelDone;
        return bus::kEndOfFile;
    }
    return bus::kOk;
}

uint8_t TDiskDrive::ReadChannel(int channel, uint8_t& byte) {
    if (channel < 0 || channel >= kChannels) return bus::kBadState;
    TDriveChannel& ch = Channels[channel];
    if (channel != kCommandChannel && !Image.IsOpen()) return bus::kEndOfFile;
    if (ch.Position >= ch.Length) return bus::kTimeout;
    if (ch.Length == 256) {
        byte = ch.Block[0];
        ch.Length = 255;
    } else if (ch.Length == 255) {
        byte = ch.Block[1];
        ch.Length = 254;
    } else {
        byte = ch.Block[2 + ch.Position++];
    }
    if (ch.Position < ch.Length) return bus::kOk;
    switch (ch.Mode) {
    case kChannelFile: return AdvanceFile(ch);
    case kChannelListing: NextListingLines(); return bus::kOk;
    case kChannelLast: SetStatus(TDriveStatus::Ok, 0, 0); return bus::kEndOfFile;
    default: return bus::kTimeout;
    }
}

// ---------------------------------------------------------------------------------------------
// Writing

// Puts a new entry into the first free place of the directory, growing it by a block when full.
bool TDiskDrive::CreateEntry(const std::string& name, uint8_t type) {
    int fileTrack, fileSector;
    if (!AllocateBlock(fileTrack, fileSector)) return false;
    bool found = false;
    d64::TChainGuard chain;
    int track = Bam[0], sector = Bam[1];
    DirTrack = 0; // the directory is grown only behind a block this search has read
    while (chain.Visit(track, sector) && Image.ReadBlock(track, sector, DirBlock)) {
        DirTrack = uint8_t(track);
        DirSector = uint8_t(sector);
        for (int k = 0; k < 8 && !found; ++k) {
            if (DirBlock[32 * k + 2] == 0) {
                EntryIndex = uint8_t(k);
                found = true;
            }
        }
        if (found || DirBlock[0] == 0) break;
        track = DirBlock[0];
        sector = DirBlock[1];
    }
    if (!found) {
        // Every directory block is full: link a new one behind the last one read.
        int newTrack, newSector;
        if (DirTrack == 0 || !AllocateBlock(newTrack, newSector)) {
            d64::FreeBlock(Bam, fileTrack, fileSector);
            return false;
        }
        DirBlock[0] = uint8_t(newTrack);
        DirBlock[1] = uint8_t(newSector);
        if (!Image.WriteBlock(DirTrack, DirSector, DirBlock)) {
            d64::FreeBlock(Bam, newTrack, newSector);
            d64::FreeBlock(Bam, fileTrack, fileSector);
            return false;
        }
        std::memset(DirBlock, 0, sizeof DirBlock);
        DirBlock[1] = 0xFF;
        for (int k = 1; k < 8; ++k)
            std::memset(DirBlock + 32 * k + 5, 0xA0, 16);
        DirTrack = uint8_t(newTrack);
        DirSector = uint8_t(newSector);
        EntryIndex = 0;
    }
    uint8_t* entry = DirBlock + 32 * EntryIndex;
    std::memset(entry + 2, 0, 30);
    entry[2] = type;
    entry[3] = uint8_t(fileTrack);
    entry[4] = uint8_t(fileSector);
    std::string padded = drive_names::Pad(name);
    std::memcpy(entry + 5, padded.data(), 16);
    FoundTrack = uint8_t(fileTrack);
    FoundSector = uint8_t(fileSector);
    return true;
}

uint8_t TDiskDrive::OpenWrite(int channel, const std::string& name) {
    if (!Image.IsOpen() || channel < 0 || channel >= 12) return bus::kBadState;
    TDriveChannel& ch = Channels[channel];
    ch.Position = 0;
    ch.Writing = false;
    if (WriteProtected()) return bus::kBadState;
    if (name == "$" || name.find_first_of("*?") != std::string::npos) return bus::kBadState;
    // "@" asks for a replacement; the drive number "0:" (or ":" alone) is not part of the name.
    std::string fileName = name;
    bool replace = false;
    if (fileName.rfind("@0:", 0) == 0 || fileName.rfind("@:", 0) == 0) {
        fileName.erase(0, fileName.find(':') + 1);
        replace = true;
    } else if (fileName.rfind("0:", 0) == 0 || fileName.rfind(":", 0) == 0) {
        fileName.erase(0, fileName.find(':') + 1);
    }
    uint8_t type = drive_names::SplitWriteType(fileName);
    if (FindEntry(fileName, true)) {
        if (!replace) return bus::kBadState;
        FreeChainAfter(FoundTrack, FoundSector);
        DirBlock[32 * EntryIndex + 30] = 0;
        DirBlock[32 * EntryIndex + 31] = 0;
    } else if (!CreateEntry(fileName, type)) {
        SetStatus(TDriveStatus::WriteError, 0, 0);
        return bus::kBadState;
    }
    ch.Writing = true;
    ch.WriteFailed = false;
    ch.BlockTrack = FoundTrack;
    ch.BlockSector = FoundSector;
    ch.BlocksDone = 0;
    ch.EntryTrack = DirTrack;
    ch.EntrySector = DirSector;
    ch.EntryIndex = EntryIndex;
    ch.Mode = kChannelDone;
    ch.Length = 0;
    // The disk stays consistent from here on: the file exists, empty, with its block allocated.
    std::memset(ch.Block, 0, sizeof ch.Block);
    ch.Block[1] = 1;
    Image.WriteBlock(ch.BlockTrack, ch.BlockSector, ch.Block);
    Image.WriteBlock(DirTrack, DirSector, DirBlock);
    WriteBam();
    SetStatus(TDriveStatus::Ok, 0, 0);
    return bus::kOk;
}

// Writes the block being filled. As the last block it links to nothing and the directory entry
// and the BAM are brought up to date; otherwise a new block is taken and linked in.
bool TDiskDrive::FinishBlock(TDriveChannel& ch, bool last) {
    if (last) {
        ch.Block[0] = 0;
        ch.Block[1] = uint8_t(ch.Position + 1);
    } else {
        int track, sector;
        if (!AllocateBlock(track, sector)) return false;
        ch.Block[0] = uint8_t(track);
        ch.Block[1] = uint8_t(sector);
    }
    Image.WriteBlock(ch.BlockTrack, ch.BlockSector, ch.Block);
    if (last) {
        uint8_t dir[d64::kBlockSize];
        if (Image.ReadBlock(ch.EntryTrack, ch.EntrySector, dir)) {
            uint8_t* entry = dir + 32 * ch.EntryIndex;
            int blocks = ch.BlocksDone + 1;
            entry[30] = uint8_t(blocks);
            entry[31] = uint8_t(blocks >> 8);
            Image.WriteBlock(ch.EntryTrack, ch.EntrySector, dir);
        }
        WriteBam();
    } else {
        ch.BlockTrack = ch.Block[0];
        ch.BlockSector = ch.Block[1];
        ch.BlocksDone++;
        ch.Position = 0;
    }
    return true;
}

// The disk is full: what was written stays a complete file, and the rest is refused.
void TDiskDrive::FailWrite(TDriveChannel& ch) {
    FinishBlock(ch, true);
    ch.WriteFailed = true;
    SetStatus(TDriveStatus::WriteError, ch.BlockTrack, ch.BlockSector);
}

uint8_t TDiskDrive::WriteChannel(int channel, uint8_t byte, bool last) {
    if (channel < 0 || channel >= kChannels) return bus::kBadState;
    if (channel == kCommandChannel) {
        // The end flag marks the command's last byte; a closing carriage return is not part of it.
        if (!last || byte != '\r') CommandString += char(byte);
        if (last) ExecuteCommand();
        return bus::kOk;
    }
    TDriveChannel& ch = Channels[channel];
    if (!Image.IsOpen()) {
        SetStatus(TDriveStatus::WriteError, ch.BlockTrack, ch.BlockSector);
        return bus::kBadState;
    }
    if (!ch.Writing) {
        // Bytes sent to a file opened for reading would land in its chain; those of a save that
        // the write protection refused keep telling so.
        if (!WriteProtected()) SetStatus(TDriveStatus::FileNotOpen, 0, 0);
        return bus::kBadState;
    }
    if (ch.WriteFailed) return bus::kBadState;
    // A full block is written once the next byte shows the file goes on, so a file can be
    // ended (by the end flag) and continued (by a later PRINT#) without losing bytes.
    if (ch.Position >= 254 && !FinishBlock(ch, false)) {
        FailWrite(ch);
        return bus::kBadState;
    }
    ch.Block[2 + ch.Position++] = byte;
    SetStatus(TDriveStatus::Ok, 0, 0);
    if (last) FinishBlock(ch, true);
    return bus::kOk;
}

void TDiskDrive::CloseChannel(int channel) {
    if (channel >= 0 && channel < kChannels && channel != kCommandChannel) Channels[channel].Writing = false;
}
