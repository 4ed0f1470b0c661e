// Device 8: a high-level 1541 disk operating system working on a D64 image file.
//
// No drive firmware runs here. The serial bus hands over opens, bytes and commands; the drive
// answers from the image: files are found by name and streamed block by block, the directory is
// produced as a loadable BASIC program, files are written in place, and the command channel (15)
// knows NEW, RENAME, SCRATCH and the U1 block read. Every change goes to the image file at once;
// only the BAM block is kept in memory between operations.
//
// Channel 15 holds the status text, which reads like the drive's error channel ("00, OK,00,00").
// Chains are followed with a guard, so a file or directory that links back into itself ends.
#pragma once
#include "media/d64_image.h"
#include <cstdint>
#include <functional>
#include <string>

// Index of a status text (the number the drive reports is part of the text).
enum class TDriveStatus : uint8_t {
    Ok,
    WriteError,
    WriteProtectOn,
    SyntaxError30,
    SyntaxError33,
    WriteFileOpen,
    FileNotOpen,
    FileNotFound,
    IllegalTrackOrSector,
    NoChannel,
    DosVersion,
    DriveNotReady,
    SyntaxError34,
    FileExists,
    SyntaxError31,
};

const char* DriveStatusText(TDriveStatus status);

// What a channel delivers once its buffer runs empty.
enum TChannelMode : uint8_t {
    kChannelDone = 0,    // nothing more
    kChannelFile = 1,    // more file blocks follow
    kChannelListing = 2, // more directory lines follow
    kChannelLast = 3,    // this buffer is the last
};

struct TDriveChannel {
    uint16_t Length = 0;   // bytes to deliver; 256 and 255 deliver the link bytes first (block read)
    uint16_t Position = 0; // next data byte to deliver or to fill
    uint8_t Mode = kChannelDone;
    uint8_t Block[d64::kBlockSize] = {}; // link bytes, then 254 data bytes (channel 15: the status text)
    d64::TChainGuard Chain;              // blocks of the file read so far

    // A file being written on this channel.
    bool Writing = false;
    bool WriteFailed = false;                                // the disk ran full: later bytes are refused
    uint8_t BlockTrack = 0, BlockSector = 0;                 // block being filled
    uint16_t BlocksDone = 0;                                 // blocks of the file before the one being filled
    uint8_t EntryTrack = 0, EntrySector = 0, EntryIndex = 0; // its directory entry
};

class TDiskDrive {
  public:
    static constexpr int kChannels = 16;
    static constexpr int kCommandChannel = 15;

    TDiskDrive();

    // Image handling. AttachDisk asks the host for an image (AskForImage) when no name is known.
    // Attaching and detaching forget everything the drive knew about the previous image.
    bool AttachDisk();
    void DetachDisk();
    // Forgets the image and every channel; the status becomes the power-on message.
    void ResetDrive();

    // Bus requests; each returns a bus status (media/bus_status.h).
    uint8_t OpenRead(int channel, const std::string& name);
    uint8_t OpenWrite(int channel, const std::string& name);
    uint8_t ReadChannel(int channel, uint8_t& byte);
    uint8_t WriteChannel(int channel, uint8_t byte, bool last);
    // A close from the bus: a file being written is complete.
    void CloseChannel(int channel);
    // Runs the text gathered in CommandString and empties it.
    void ExecuteCommand();

    void SetStatus(TDriveStatus status, int track, int sector);
    // The status text as channel 15 would deliver it next.
    std::string StatusText() const;
    int FreeBlocks() const;

    std::string ImageName;                    // host path of the attached or last chosen image
    std::string CommandString;                // text received on channel 15
    std::function<std::string()> AskForImage; // the host's chooser; empty answer = cancelled
    TD64Image Image;
    uint8_t Bam[d64::kBlockSize] = {}; // track 18 sector 0 as read at attach, kept current
    TDriveChannel Channels[kChannels];

  private:
    // Directory search: fills DirBlock with the block holding the match. A type (1 SEQ, 2 PRG,
    // 3 USR, 4 REL) skips the entries of other types; 0 takes any entry that is not scratched.
    bool FindEntry(const std::string& name, bool exact, uint8_t type = 0);
    bool LoadBlock(TDriveChannel& channel, int track, int sector);
    uint8_t AdvanceFile(TDriveChannel& channel);
    void FreeChainAfter(int track, int sector);
    void ForgetImage();
    bool WriteBam();
    bool AllocateBlock(int& track, int& sector);
    bool InDirectory(int track, int sector) const; // the BAM block or a block of the directory chain
    // True, with "26,WRITE PROTECT ON" as the status, when the image file cannot be written.
    bool WriteProtected();
    bool CreateEntry(const std::string& name, uint8_t type);
    bool FinishBlock(TDriveChannel& channel, bool last);
    void FailWrite(TDriveChannel& channel);

    // Directory listing on channel 0.
    void StartListing(const std::string& name);
    void NextListingLines();

    // Commands.
    void FormatNewImage(const std::string& text);
    bool RenameFile(const std::string& text);
    bool ScratchFiles(const std::string& pattern);
    bool BlockRead(const std::string& command);
    void UserCommand(const std::string& command);
    bool ValidateDisk();
    // True when a channel is writing the file of the entry found last (DirBlock, EntryIndex).
    bool FoundEntryIsWriting() const;

    uint8_t DirBlock[d64::kBlockSize + 2] = {}; // one directory block and 2 spare bytes
    uint8_t DirTrack = 0, DirSector = 0;        // address of the block in DirBlock
    uint8_t EntryIndex = 0;                     // entry (0-7) found in DirBlock
    uint8_t FoundTrack = 0, FoundSector = 0;    // first block of the file found

    // The listing has its own block buffer, so it never disturbs a file being written.
    std::string ListPattern;
    uint8_t ListBlock[d64::kBlockSize] = {};
    uint8_t ListTrack = 0, ListSector = 0; // next directory block to list
    d64::TChainGuard ListChain;
};
