// The command channel: NEW, RENAME, SCRATCH, VALIDATE, INITIALIZE, the U1 block read and the reset
// forms of U. Commands that work set no status text; one refused for the disk's sake (or for a file
// open for writing) says why; one the drive does not carry out answers "31,SYNTAX ERROR".
#include "media/d64_bam.h"
#include "media/disk_drive.h"
#include "media/drive_names.h"
#include <bitset>
#include <cstdio>
#include <cstring>
#include <filesystem>

// Accepts "X:" or "XWORD:" (either with the drive number 0 before the colon) and gives the rest.
static bool TakeKeyword(const std::string& command, const std::string& longForm, std::string& rest) {
    for (const std::string& word : {longForm.substr(0, 1), longForm}) {
        if (command.compare(0, word.size(), word) != 0) continue;
        size_t at = word.size();
        if (at < command.size() && command[at] == '0') ++at;
        if (at < command.size() && command[at] == ':') {
            rest = command.substr(at + 1);
            return true;
        }
    }
    return false;
}

void TDiskDrive::ExecuteCommand() {
    std::string command = CommandString;
    // A PRINT# to the channel ends the command with a carriage return.
    while (!command.empty() && command.back() == '\r')
        command.pop_back();
    // The text is used up whatever happens, so a failed command does not spoil the next one.
    CommandString.clear();
    if (command.empty()) return;
    std::string rest;
    switch (command[0]) {
    case 'N':
        if (TakeKeyword(command, "NEW", rest)) FormatNewImage(rest);
        break;
    case 'R':
        if (TakeKeyword(command, "RENAME", rest) && !(DiskReady() && WriteProtected())) RenameFile(rest);
        break;
    case 'S':
        if (TakeKeyword(command, "SCRATCH", rest) && !(DiskReady() && WriteProtected())) ScratchFiles(rest);
        break;
    case 'V': ValidateDisk(); break;
    case 'I': break; // the image is read afresh for every operation: nothing to initialise
    case 'U': UserCommand(command); break;
    case 'B':
        if (command.compare(0, 3, "B-E") == 0 || command.compare(0, 13, "BLOCK-EXECUTE") == 0)
            NoteBlockExecute(command);
        SetStatus(TDriveStatus::SyntaxError31, 0, 0);
        break;
    case 'M':
        // M-W and M-E are noted for a switch to the true drive, and refused all the same.
        if (command.size() >= 5 && command[1] == '-') {
            const uint32_t address = uint8_t(command[3]) | (uint8_t(command[4]) << 8);
            if (command[2] == 'W' && command.size() >= 6) {
                const uint32_t count = uint8_t(command[5]);
                for (uint32_t i = 0; i < count && 6 + i < command.size(); i++)
                    if (address + i < 2048) {
                        DriveMemory[address + i] = uint8_t(command[6 + i]);
                        DriveMemoryWritten.set(address + i);
                    }
            }
            if (command[2] == 'E' && DriveMemoryWritten.any()) DriveCodeStart = int32_t(address);
        }
        SetStatus(TDriveStatus::SyntaxError31, 0, 0);
        break;
    default:
        // M-R, the other B- commands, COPY and unknown letters would need the drive's own
        // processor and memory. A clear error lets a loader fail at once instead of waiting for
        // drive code that never runs.
        SetStatus(TDriveStatus::SyntaxError31, 0, 0);
        break;
    }
}

// U1 (UA) reads a block; UI, UJ, U: and U9 reset the drive, which answers with its power-on
// message. The other user commands jump into drive memory: not carried out.
void TDiskDrive::UserCommand(const std::string& command) {
    const char which = command.size() >= 2 ? command[1] : '\0';
    switch (which) {
    case '1':
    case 'A': BlockRead(command); break;
    case '9':
    case 'I':
    case 'J':
    case ':': SetStatus(TDriveStatus::DosVersion, 0, 0); break;
    default:
        // U3-U8 jump into the user jump table at $0500, $0503, ...: noted like M-E.
        if (which >= '3' && which <= '8' && DriveMemoryWritten.any())
            DriveCodeStart = 0x500 + 3 * (which - '3');
        SetStatus(TDriveStatus::SyntaxError31, 0, 0);
        break;
    }
}

// "B-E:channel,drive,track,sector" reads a block into the channel's buffer and jumps to its start.
// Noted like M-E when the channel named its buffer ("#N"): the block goes into drive memory there.
void TDiskDrive::NoteBlockExecute(const std::string& command) {
    int numbers[4] = {};
    size_t at = command[1] == '-' ? 3 : 13;
    for (int& n : numbers) {
        at = command.find_first_of("0123456789", at);
        if (at == std::string::npos) return;
        while (at < command.size() && command[at] >= '0' && command[at] <= '9' && n < 1000)
            n = n * 10 + (command[at++] - '0');
    }
    if (numbers[0] >= kCommandChannel) return;
    const int32_t address = Channels[numbers[0]].BufferAddress;
    uint8_t block[d64::kBlockSize];
    if (address < 0 || !DiskReady() || !Image.ReadBlock(numbers[2], numbers[3], block)) return;
    for (int i = 0; i < d64::kBlockSize; ++i) {
        DriveMemory[address + i] = block[i];
        DriveMemoryWritten.set(size_t(address + i));
    }
    DriveCodeStart = address;
}

// Formats a disk named after its name in the current directory and attaches it. The image that is
// attached under that name is formatted in place; any other existing file of that name is kept.
void TDiskDrive::FormatNewImage(const std::string& text) {
    size_t comma = text.find(',');
    std::string name = text.substr(0, comma);
    if (name.empty()) {
        SetStatus(TDriveStatus::SyntaxError34, 0, 0);
        return;
    }
    uint8_t id[2] = {'0', '0'};
    if (comma != std::string::npos) {
        for (int i = 0; i < 2 && comma + 1 + i < text.size(); ++i)
            id[i] = uint8_t(text[comma + 1 + i]);
    }
    std::string fileName = name.substr(0, 8);
    for (char& c : fileName) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) c = '_';
    }
    fileName += ".D64";

    std::error_code error;
    const bool inPlace = Image.IsOpen() && std::filesystem::equivalent(fileName, ImageName, error);
    if (inPlace) {
        if (WriteProtected()) return;
        ForgetImage();
    } else {
        error.clear();
        if (std::filesystem::exists(fileName, error) || error) {
            SetStatus(TDriveStatus::FileExists, 0, 0);
            return;
        }
        DetachDisk();
        ImageName = fileName;
        if (!Image.Create(fileName + ".part")) return;
    }

    uint8_t empty[d64::kBlockSize];
    empty[0] = 0x4B;
    std::memset(empty + 1, 0x01, sizeof empty - 1);
    uint8_t directory[d64::kBlockSize] = {};
    directory[1] = 0xFF;
    d64::FormatBam(Bam, reinterpret_cast<const uint8_t*>(name.data()), int(name.size()), id);
    // In place, the empty directory goes first, then the BAM: after each write the disk is
    // consistent (at worst with blocks no file uses), and after the BAM it is empty.
    bool ok = !inPlace || (Image.WriteBlock(d64::kDirectoryTrack, 1, directory) &&
                           Image.WriteBlock(d64::kDirectoryTrack, 0, Bam));
    for (int track = 1; track <= d64::kStandardTracks; ++track) {
        for (int sector = 0; sector < d64::SectorsOnTrack(track); ++sector) {
            const bool dir = track == d64::kDirectoryTrack && sector < 2;
            const uint8_t* block = !dir ? empty : sector == 0 ? Bam : directory;
            if (inPlace && !dir) ok = ok && Image.WriteBlock(track, sector, block);
            if (!inPlace) ok = ok && Image.AppendBlock(block);
        }
    }
    if (!inPlace) {
        // A new image takes its name only when it is whole: a stop in between leaves no short one.
        Image.Close();
        ok = ok && std::rename((fileName + ".part").c_str(), fileName.c_str()) == 0 && DiskReady();
        if (!ok) std::remove((fileName + ".part").c_str());
    }
    if (!ok) SetStatus(TDriveStatus::WriteError, 0, 0);
}

bool TDiskDrive::RenameFile(const std::string& text) {
    if (!DiskReady()) return false;
    size_t equals = text.find('=');
    if (equals == std::string::npos) return false;
    std::string newName = text.substr(0, equals);
    if (newName.find_first_of("*?") != std::string::npos) return false;
    const TChangeLock lock(*this);
    if (!lock.Held() || !ReadyToWrite()) return false;
    // Two files of one name could never be told apart again.
    if (FindEntry(newName, true) || WritingFile(drive_names::Pad(newName))) {
        SetStatus(TDriveStatus::FileExists, 0, 0);
        return false;
    }
    if (!FindEntry(text.substr(equals + 1), true)) return false;
    std::string padded = drive_names::Pad(newName);
    std::memcpy(DirBlock + 32 * EntryIndex + 5, padded.data(), drive_names::kNameLength);
    return Image.WriteBlock(DirTrack, DirSector, DirBlock);
}

// Each file goes in two writes: its cleared entry first (its blocks then belong to no file), then
// the BAM with them free.
bool TDiskDrive::ScratchFiles(const std::string& pattern) {
    if (!DiskReady()) return false;
    const TChangeLock lock(*this);
    if (!lock.Held() || !ReadyToWrite()) return false;
    // A file being written (or replaced) would come back at its close: it stays.
    const std::string padded = drive_names::Pad(pattern);
    for (const TDriveChannel& ch : Channels) {
        if (ch.Writing && drive_names::Matches(padded, reinterpret_cast<const uint8_t*>(ch.Name.data()))) {
            SetStatus(TDriveStatus::WriteFileOpen, 0, 0);
            return false;
        }
    }
    const TBlockSet keep = DirectoryBlocks();
    while (FindEntry(pattern, false)) {
        uint8_t bam[d64::kBlockSize];
        std::memcpy(bam, Bam, sizeof bam);
        FreeChain(bam, FoundTrack, FoundSector, keep);
        std::memset(DirBlock + 32 * EntryIndex + 2, 0, 30);
        // Stop when the entry cannot be cleared on the disk, or the search would find it again.
        if (!Image.WriteBlock(DirTrack, DirSector, DirBlock)) return false;
        std::memcpy(Bam, bam, sizeof Bam);
        if (!WriteBam()) return false;
    }
    return true;
}

// Rebuilds the BAM from the chains: the BAM block, the directory and the files it lists are in
// use, every other block of tracks 1-35 is free. Entries of files never closed are removed, as
// are their blocks. Refused while a file is being written, since its chain is still growing.
bool TDiskDrive::ValidateDisk() {
    if (!DiskReady()) return false;
    const TChangeLock lock(*this);
    if (!lock.Held() || !ReadyToWrite()) return false;
    for (const TDriveChannel& ch : Channels) {
        if (ch.Writing) {
            SetStatus(TDriveStatus::WriteFileOpen, 0, 0);
            return false;
        }
    }
    std::bitset<d64::kMaxBlocks> used;
    auto mark = [&](int track, int sector) { used[size_t(d64::BlockIndex(track, sector))] = true; };
    mark(d64::kDirectoryTrack, 0);
    d64::TChainGuard directory;
    uint8_t block[d64::kBlockSize];
    int track = Bam[0], sector = Bam[1];
    while (track != 0 && directory.Visit(track, sector) && Image.ReadBlock(track, sector, DirBlock)) {
        mark(track, sector);
        bool changed = false;
        for (int k = 0; k < 8; ++k) {
            uint8_t* entry = DirBlock + 32 * k;
            if (entry[2] == 0) continue;
            if ((entry[2] & 0x80) == 0) {
                std::memset(entry + 2, 0, 30);
                changed = true;
                continue;
            }
            // A chain that runs into a block counted already (its own or another file's) ends there.
            int t = entry[3], s = entry[4];
            while (t != 0 && d64::BlockIndex(t, s) >= 0 && !used[size_t(d64::BlockIndex(t, s))] &&
                   Image.ReadBlock(t, s, block)) {
                mark(t, s);
                t = block[0];
                s = block[1];
            }
        }
        if (changed && !Image.WriteBlock(track, sector, DirBlock)) return false;
        track = DirBlock[0];
        sector = DirBlock[1];
    }
    for (int t = 1; t <= d64::kStandardTracks; ++t) {
        uint32_t entry = 0;
        for (int s = 0; s < d64::SectorsOnTrack(t); ++s) {
            if (!used[size_t(d64::BlockIndex(t, s))]) entry += 1 + (uint32_t(1) << (8 + s));
        }
        d64::SetBamEntry(Bam, t, entry);
    }
    return WriteBam();
}

// "U1:channel,drive,track,sector": the channel digit is the fourth character, the track starts at
// the eighth; the drive digit is not looked at.
bool TDiskDrive::BlockRead(const std::string& command) {
    if (!DiskReady()) return false;
    if (command.size() < 8 || command[3] < '0' || command[3] > '9') return false;
    int channel = command[3] - '0';
    size_t at = 7;
    auto number = [&]() {
        int value = 0;
        while (at < command.size() && command[at] >= '0' && command[at] <= '9' && value < 1000)
            value = value * 10 + (command[at++] - '0');
        return value;
    };
    int track = number();
    ++at; // one separator
    int sector = number();
    TDriveChannel& ch = Channels[channel];
    ch.Position = 0;
    ch.Writing = false;
    if (!Image.ReadBlock(track, sector, ch.Block)) {
        // Nothing stale is delivered from a block that could not be read.
        ch.Length = 0;
        ch.Mode = kChannelDone;
        return false;
    }
    ch.Length = 256;
    ch.Mode = kChannelLast;
    return true;
}
