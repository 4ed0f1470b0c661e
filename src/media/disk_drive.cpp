#include "media/disk_drive.h"

#include "media/bus_status.h"
#include "media/d64_bam.h"
#include "media/drive_names.h"
#include "support/file_utils.h"
#include "support/stop_signals.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

static const char* const kStatusTexts[] = {
    "00, OK",           "25,WRITE ERROR",       "26,WRITE PROTECT ON",
    "30,SYNTAX ERROR",  "33,SYNTAX ERROR",      "60,WRITE FILE OPEN",
    "61,FILE NOT OPEN", "62,FILE NOT FOUND",    "67,ILLEGAL TRACK OR SECTOR",
    "70,NO CHANNEL",    "73,CBM DOS V2.6 1541", "74,DRIVE NOT READY",
    "34,SYNTAX ERROR",  "63,FILE EXISTS",       "31,SYNTAX ERROR",
    "72,DISK FULL",
};

const char* DriveStatusText(TDriveStatus status) {
    return kStatusTexts[int(status)];
}

TDiskDrive::TDiskDrive() {
    ResetDrive();
}

TDiskDrive::~TDiskDrive() {
    FinishWrites();
}

void TDiskDrive::ResetDrive() {
    FinishWrites();
    Image.Close();
    G64.Close();
    ImageName.clear();
    CommandString.clear();
    DriveMemoryWritten.reset();
    DriveCodeStart = -1;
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
    if (G64.IsOpen()) return true;
    const bool swapped = Image.IsOpen();
    if (swapped) {
        if (Image.StillNamed()) return true;
        // Deleted or replaced under its name: the drive sees another disk, or none. A file being
        // written to the old one is dropped ("74,DRIVE NOT READY").
        DetachDisk();
    }
    ForgetImage();
    if (ImageName.empty() && AskForImage) ImageName = AskForImage();
    if (ImageName.empty()) return false;
    AttachProblem.clear();
    // The name stays when this fails, so the next attempt tries the same file without asking.
    if (IsG64File(ImageName)) {
        const std::string name = ExtractFileName(ImageName);
        std::string problem;
        if (!AcceptsG64)
            AttachProblem =
                name + " is a G64 disk image, which only the true drive reads (--drive true or auto)";
        else if (!G64.Open(ImageName, problem))
            AttachProblem = name + " is " + problem;
        if (!AttachProblem.empty()) return false;
        ++DiskChanges;
        return true;
    }
    if (!Image.Open(ImageName) || !Image.ReadBlock(d64::kDirectoryTrack, 0, Bam)) {
        Image.Close();
        if (swapped) SetStatus(TDriveStatus::DriveNotReady, 0, 0);
        return false;
    }
    ++DiskChanges;
    return true;
}

void TDiskDrive::DetachDisk() {
    FinishWrites();
    if (Image.IsOpen() || G64.IsOpen()) ++DiskChanges;
    Image.Close();
    G64.Close();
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

TDiskDrive::TBlockSet TDiskDrive::DirectoryBlocks() const {
    TBlockSet blocks;
    blocks[size_t(d64::BlockIndex(d64::kDirectoryTrack, 0))] = true;
    uint8_t block[d64::kBlockSize];
    d64::TChainGuard chain;
    for (int t = Bam[0], s = Bam[1]; t != 0 && chain.Visit(t, s); t = block[0], s = block[1]) {
        blocks[size_t(d64::BlockIndex(t, s))] = true;
        if (!Image.ReadBlock(t, s, block)) break;
    }
    return blocks;
}

// A BAM that wrongly shows a block in `keep` free is mended: the block stays allocated and the next
// free one is taken.
bool TDiskDrive::AllocateBlock(uint8_t* bam, const TBlockSet& keep, int& track, int& sector,
                               d64::TBlockUse use) {
    while (d64::AllocateBlock(bam, track, sector, use)) {
        if (!keep[size_t(d64::BlockIndex(track, sector))]) return true;
    }
    return false;
}

void TDiskDrive::FreeChain(uint8_t* bam, int track, int sector, const TBlockSet& keep) const {
    uint8_t block[d64::kBlockSize];
    d64::TChainGuard chain;
    while (track != 0 && chain.Visit(track, sector)) {
        if (!keep[size_t(d64::BlockIndex(track, sector))]) d64::FreeBlock(bam, track, sector);
        if (!Image.ReadBlock(track, sector, block)) break;
        track = block[0];
        sector = block[1];
    }
}

std::string TDiskDrive::ReadChain(int track, int sector) const {
    std::string bytes;
    uint8_t block[d64::kBlockSize];
    d64::TChainGuard chain;
    while (track != 0 && chain.Visit(track, sector) && Image.ReadBlock(track, sector, block)) {
        const int count = block[0] != 0 ? 254 : block[1] < 2 ? 0 : block[1] - 1;
        bytes.append(reinterpret_cast<const char*>(block + 2), size_t(count));
        track = block[0];
        sector = block[1];
    }
    return bytes;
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
    if (ch.Writing || ch.WriteRefused) CloseChannel(channel);
    ch.Chain.Clear();
    // Another program may have changed the disk since: the listing's free count and every search
    // start from its BAM as it is now.
    uint8_t bam[d64::kBlockSize];
    if (Image.ReadBlock(d64::kDirectoryTrack, 0, bam)) std::memcpy(Bam, bam, sizeof Bam);
    if (!name.empty() && name[0] == '$') {
        if (channel == 0) {
            StartListing(name);
            return bus::kOk;
        }
        // On another channel the directory track reads as a plain file, BAM block first.
        return LoadBlock(ch, d64::kDirectoryTrack, 0) ? bus::kOk : bus::kTimeout;
    }
    ch.BufferAddress = -1;
    if (!name.empty() && name[0] == '#') {
        // "#N" asks for buffer N (0-4, $0300-$07FF); a plain "#" gets whichever one the DOS picks.
        if (name.size() == 2 && name[1] >= '0' && name[1] <= '4')
            ch.BufferAddress = 0x300 + 0x100 * (name[1] - '0');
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

static int BlocksFor(size_t bytes) {
    return bytes == 0 ? 1 : int((bytes + 253) / 254);
}

bool TDiskDrive::ReadyToWrite() {
    if (!Image.IsOpen() || !Image.StillNamed() || !Image.ReadBlock(d64::kDirectoryTrack, 0, Bam)) {
        SetStatus(TDriveStatus::DriveNotReady, 0, 0);
        return false;
    }
    return true;
}

TDiskDrive::TChangeLock::TChangeLock(TDiskDrive& drive) : Image(drive.Image), Locked(drive.Image.Lock()) {
    if (!Locked) drive.SetStatus(TDriveStatus::DriveNotReady, 0, 0);
}

TDiskDrive::TChangeLock::~TChangeLock() {
    if (Locked) Image.Unlock();
}

// File blocks left for this channel after the other open writes; -1 when the directory track has no
// block left for the new directory block this channel's entry needs.
int TDiskDrive::BlocksLeft(const TDriveChannel& channel) const {
    int left = d64::CountAllocatable(Bam, d64::TBlockUse::File);
    int directoryLeft = d64::CountAllocatable(Bam, d64::TBlockUse::Directory);
    for (const TDriveChannel& ch : Channels) {
        if (!ch.Writing && &ch != &channel) continue;
        if (ch.GrowsDirectory) --directoryLeft;
        if (&ch != &channel) left -= BlocksFor(ch.Data.size());
    }
    return directoryLeft < 0 ? -1 : left;
}

const TDriveChannel* TDiskDrive::WritingFile(const std::string& padded) const {
    for (const TDriveChannel& ch : Channels)
        if (ch.Writing && ch.Name == padded) return &ch;
    return nullptr;
}

uint8_t TDiskDrive::RefuseWrite(TDriveChannel& ch, TDriveStatus status) {
    SetStatus(status, 0, 0);
    ch.Writing = false;
    ch.WriteRefused = true;
    ch.Data = std::string();
    return status == TDriveStatus::FileNotFound ? bus::kFileNotFound : bus::kBadState;
}

uint8_t TDiskDrive::Open(int channel, const std::string& name) {
    if (channel == 1) return OpenWrite(channel, name);
    if (channel != 0 && channel != kCommandChannel && !name.empty() && name[0] != '$' && name[0] != '#') {
        const char mode = drive_names::ParseOpenName(name).Mode;
        if (mode == 'W' || mode == 'A') return OpenWrite(channel, name);
    }
    return OpenRead(channel, name);
}

uint8_t TDiskDrive::OpenWrite(int channel, const std::string& name) {
    // Channel 1 is SAVE's; 2-14 take data files, as on the drive.
    if (!Image.IsOpen() || channel < 1 || channel >= kCommandChannel) return bus::kBadState;
    TDriveChannel& ch = Channels[channel];
    if (ch.Writing || ch.WriteRefused) CloseChannel(channel);
    ch.Position = 0;
    ch.Length = 0;
    ch.Mode = kChannelDone;
    if (WriteProtected()) {
        ch.WriteRefused = true; // the bytes that follow keep telling so
        return bus::kBadState;
    }
    if (name == "$" || name.find_first_of("*?") != std::string::npos)
        return RefuseWrite(ch, TDriveStatus::SyntaxError33);
    const drive_names::TOpenName open = drive_names::ParseOpenName(name);
    if (open.Name.empty()) return RefuseWrite(ch, TDriveStatus::SyntaxError34);
    if (!ReadyToWrite()) return RefuseWrite(ch, TDriveStatus::DriveNotReady);
    const std::string padded = drive_names::Pad(open.Name);
    const bool exists = FindEntry(open.Name, true);
    if (WritingFile(padded))
        return RefuseWrite(ch, open.Replace || open.Mode == 'A' ? TDriveStatus::WriteFileOpen
                                                                : TDriveStatus::FileExists);
    // SAVE writes a program file, other channels a sequential one, unless the name says otherwise.
    const uint8_t type = open.Type != 0 ? open.Type
                         : channel == 1 ? drive_names::kProgramType
                                        : drive_names::kSequentialType;
    ch.Type = uint8_t(0x80 | type);
    ch.Replace = false;
    ch.Data.clear();
    if (open.Mode == 'A') {
        // Appending writes the whole file anew behind its old bytes, then switches the entry.
        if (!exists) return RefuseWrite(ch, TDriveStatus::FileNotFound);
        ch.Type = uint8_t(0x80 | (DirBlock[32 * EntryIndex + 2] & 0x0F));
        ch.Data = ReadChain(FoundTrack, FoundSector);
        ch.Replace = true;
    } else if (exists) {
        if (!open.Replace) return RefuseWrite(ch, TDriveStatus::FileExists);
        ch.Replace = true;
    }
    // A new file needs a place in the directory: a free entry, or a new block behind its end.
    ch.GrowsDirectory = false;
    if (!ch.Replace && !FindFreeEntry()) {
        if (DirTrack == 0) return RefuseWrite(ch, TDriveStatus::WriteError);
        ch.GrowsDirectory = true;
    }
    if (BlocksFor(ch.Data.size()) > BlocksLeft(ch)) return RefuseWrite(ch, TDriveStatus::DiskFull);
    ch.Name = padded;
    ch.Writing = true;
    ch.WriteRefused = false;
    ch.EndFlagSeen = false;
    SetStatus(TDriveStatus::Ok, 0, 0);
    return bus::kOk;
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
        SetStatus(TDriveStatus::WriteError, 0, 0);
        return bus::kBadState;
    }
    // Bytes after a refused open or a full disk: the status keeps saying why.
    if (ch.WriteRefused) return bus::kBadState;
    if (!ch.Writing) {
        // Bytes sent to a file opened for reading would land in its chain.
        SetStatus(TDriveStatus::FileNotOpen, 0, 0);
        return bus::kBadState;
    }
    // Each byte that starts a block must find one free, as on the drive; the file is then dropped.
    if (ch.Data.size() % 254 == 0 && BlocksFor(ch.Data.size() + 1) > BlocksLeft(ch))
        return RefuseWrite(ch, TDriveStatus::DiskFull);
    ch.Data += char(byte);
    ch.EndFlagSeen = last;
    SetStatus(TDriveStatus::Ok, 0, 0);
    return bus::kOk;
}

void TDiskDrive::CloseChannel(int channel) {
    if (channel < 0 || channel >= kChannels || channel == kCommandChannel) return;
    TDriveChannel& ch = Channels[channel];
    if (ch.Writing) CommitFile(ch);
    ch.Writing = ch.WriteRefused = ch.EndFlagSeen = ch.Replace = false;
    ch.Name.clear();
    ch.Data = std::string();
}

void TDiskDrive::FinishWrites() {
    for (int channel = 0; channel < kChannels; ++channel) {
        TDriveChannel& ch = Channels[channel];
        if (ch.Writing && !ch.EndFlagSeen) ch.Writing = false; // stopped mid-transfer: dropped
        CloseChannel(channel);
    }
}

// Finds the first free directory entry (DirBlock, DirTrack, DirSector, EntryIndex). Without one,
// DirBlock holds the directory's last block, or DirTrack is 0 when the chain has no proper end.
bool TDiskDrive::FindFreeEntry() {
    d64::TChainGuard chain;
    DirTrack = 0;
    for (int track = Bam[0], sector = Bam[1];
         track != 0 && chain.Visit(track, sector) && Image.ReadBlock(track, sector, DirBlock);
         track = DirBlock[0], sector = DirBlock[1]) {
        DirTrack = uint8_t(track);
        DirSector = uint8_t(sector);
        for (int k = 0; k < 8; ++k) {
            if (DirBlock[32 * k + 2] == 0) {
                EntryIndex = uint8_t(k);
                return true;
            }
        }
        if (DirBlock[0] == 0) return false;
    }
    DirTrack = 0;
    return false;
}

// The order of the writes keeps the image consistent after each of them: the data blocks go into
// blocks the image shows free (no file sees them), the BAM then allocates them (they belong to no
// file yet), the directory block makes them the file, and only then is a replaced chain freed.
bool TDiskDrive::CommitFile(TDriveChannel& ch) {
    ch.Writing = false;
    if (WriteProtected()) return false;
    const TChangeLock lock(*this);
    const TStopDeferral deferral; // a second stop signal waits until the image is whole again
    if (!lock.Held() || !ReadyToWrite()) return false;
    TBlockSet keep = DirectoryBlocks();
    uint8_t bam[d64::kBlockSize];
    std::memcpy(bam, Bam, sizeof bam);

    // The entry: the old file's, a free one, or the first of a new directory block.
    const bool found = FindEntry(ch.Name, true);
    if (found && !ch.Replace) {
        // Made meanwhile by another program.
        SetStatus(TDriveStatus::FileExists, 0, 0);
        return false;
    }
    const int oldTrack = FoundTrack, oldSector = FoundSector;
    uint8_t grown[d64::kBlockSize] = {};
    int grownTrack = 0, grownSector = 0;
    if (!found && !FindFreeEntry()) {
        if (DirTrack == 0 || !AllocateBlock(bam, keep, grownTrack, grownSector, d64::TBlockUse::Directory)) {
            SetStatus(TDriveStatus::DiskFull, 0, 0);
            return false;
        }
        keep[size_t(d64::BlockIndex(grownTrack, grownSector))] = true;
        grown[1] = 0xFF;
        for (int k = 1; k < 8; ++k)
            std::memset(grown + 32 * k + 5, 0xA0, 16);
        EntryIndex = 0;
    }

    const int blocks = BlocksFor(ch.Data.size());
    std::vector<std::pair<int, int>> chain(size_t(blocks), {0, 0});
    for (auto& [track, sector] : chain) {
        if (!AllocateBlock(bam, keep, track, sector, d64::TBlockUse::File)) {
            SetStatus(TDriveStatus::DiskFull, 0, 0);
            return false;
        }
    }
    for (size_t i = 0; i < chain.size(); ++i) {
        uint8_t block[d64::kBlockSize] = {};
        const size_t at = i * 254, count = std::min<size_t>(254, ch.Data.size() - at);
        if (i + 1 < chain.size()) {
            block[0] = uint8_t(chain[i + 1].first);
            block[1] = uint8_t(chain[i + 1].second);
        } else {
            block[1] = uint8_t(count + 1);
        }
        std::memcpy(block + 2, ch.Data.data() + at, count);
        if (!Image.WriteBlock(chain[i].first, chain[i].second, block)) {
            SetStatus(TDriveStatus::WriteError, chain[i].first, chain[i].second);
            return false;
        }
    }

    uint8_t* entry = grownTrack != 0 ? grown + 32 * EntryIndex : DirBlock + 32 * EntryIndex;
    if (!found) {
        std::memset(entry + 2, 0, 30);
        std::memcpy(entry + 5, ch.Name.data(), drive_names::kNameLength);
    }
    entry[2] = ch.Type;
    entry[3] = uint8_t(chain[0].first);
    entry[4] = uint8_t(chain[0].second);
    entry[30] = uint8_t(blocks);
    entry[31] = uint8_t(blocks >> 8);
    if (grownTrack != 0) {
        if (!Image.WriteBlock(grownTrack, grownSector, grown)) {
            SetStatus(TDriveStatus::WriteError, grownTrack, grownSector);
            return false;
        }
        DirBlock[0] = uint8_t(grownTrack);
        DirBlock[1] = uint8_t(grownSector);
    }
    if (!Image.WriteBlock(d64::kDirectoryTrack, 0, bam)) {
        SetStatus(TDriveStatus::WriteError, d64::kDirectoryTrack, 0);
        return false;
    }
    std::memcpy(Bam, bam, sizeof Bam);
    if (!Image.WriteBlock(DirTrack, DirSector, DirBlock)) {
        SetStatus(TDriveStatus::WriteError, DirTrack, DirSector);
        return false;
    }
    if (found) {
        for (const auto& [track, sector] : chain)
            keep[size_t(d64::BlockIndex(track, sector))] = true;
        FreeChain(bam, oldTrack, oldSector, keep);
        if (Image.WriteBlock(d64::kDirectoryTrack, 0, bam)) std::memcpy(Bam, bam, sizeof Bam);
    }
    SetStatus(TDriveStatus::Ok, 0, 0);
    return true;
}
