// Device 8: a high-level 1541 disk operating system working on a D64 image file.
//
// No drive firmware runs here. The serial bus hands over opens, bytes and commands; the drive
// answers from the image: files are found by name and streamed block by block, the directory is
// produced as a loadable BASIC program, files are written in place, and the command channel (15)
// knows NEW, RENAME, SCRATCH, VALIDATE and the U1 block read.
//
// The image stays consistent whenever the process stops. A file being written collects its bytes
// on its channel; the close puts it on the disk in one go: the data blocks into free blocks, then
// the BAM with them allocated, then the directory entry, which makes the file appear whole. A file
// replaced ("@0:") or appended to (",A") is written anew the same way and its entry switched to the
// new chain before the old chain is freed. Stopped before its close (a reset, a quit, a signal, a
// kill), a file leaves the image as it was; between two writes of a close, at worst a few blocks
// stay allocated that no file uses. The BAM is read afresh before each change, so another program's
// change of the image is kept, and an image file deleted or replaced under its name is not written.
//
// Channel 15 holds the status text, which reads like the drive's error channel ("00, OK,00,00").
// Every chain walk takes each block once, so a file or directory that links back into itself ends.
#pragma once
#include "media/d64_bam.h"
#include "media/d64_image.h"
#include "media/g64_image.h"
#include <bitset>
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
    DiskFull,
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
    int32_t BufferAddress = -1;          // a "#N" channel's drive buffer, $0300 + N * $100; else -1

    // A file being written on this channel: its bytes wait here until the close.
    bool Writing = false;
    bool WriteRefused = false;   // the open or the disk refused the file: later bytes are refused too
    bool EndFlagSeen = false;    // the last byte came with the end flag: the transfer is complete
    bool Replace = false;        // an existing file of the name is replaced at the close
    bool GrowsDirectory = false; // the directory is full: its entry will need a new block
    uint8_t Type = 0;            // entry type of the file, closed ($81 SEQ, $82 PRG, $83 USR)
    std::string Name;            // the file name, padded to 16 bytes
    std::string Data;            // the file's bytes (an appended file's old bytes first)
};

class TDiskDrive {
  public:
    static constexpr int kChannels = 16;
    static constexpr int kCommandChannel = 15;

    TDiskDrive();

    // Image handling. AttachDisk asks the host for an image (AskForImage) when no name is known.
    // Attaching and detaching forget everything the drive knew about the previous image. A G64
    // image goes in only while AcceptsG64 (the true drive reads it; this drive does not); when an
    // image is refused, AttachProblem says why (empty for a plain failure).
    bool AttachDisk();
    void DetachDisk();
    // True with a D64 image in, the one this drive works on (it asks for one as AttachDisk does).
    bool DiskReady() { return AttachDisk() && Image.IsOpen(); }
    // Closes the files being written (FinishWrites), forgets the image and every channel; the
    // status becomes the power-on message. The drive closes no file it did not open.
    void ResetDrive();
    ~TDiskDrive();

    // Bus requests; each returns a bus status (media/bus_status.h).
    // An open as the bus sends it: channel 0 reads, channel 1 writes, channels 2-14 write when the
    // name asks for it (",W" or ",A") and read otherwise.
    uint8_t Open(int channel, const std::string& name);
    uint8_t OpenRead(int channel, const std::string& name);
    uint8_t OpenWrite(int channel, const std::string& name);
    uint8_t ReadChannel(int channel, uint8_t& byte);
    uint8_t WriteChannel(int channel, uint8_t byte, bool last);
    // A close from the bus: a file being written goes on the disk.
    void CloseChannel(int channel);
    // Ends every file being written, as a reset or a quit does: one whose last byte came with the
    // end flag (a SAVE or PRINT# that was complete) goes on the disk; one stopped in the middle of
    // a transfer is dropped, and the image stays as it was before the file was opened.
    void FinishWrites();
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
    TG64Image G64;           // open instead of Image while the disk in the drive is a G64
    bool AcceptsG64 = false; // the machine's true drive is on, or may take over
    std::string AttachProblem;
    uint8_t Bam[d64::kBlockSize] = {}; // track 18 sector 0 as read at attach, kept current
    TDriveChannel Channels[kChannels];

    // Drive code a program sent: the bytes of M-W commands (drive RAM, $0000-$07FF) and, once an
    // M-E or U3-U8 follows them, the address it asked to run (-1 before). A B-E on a channel opened
    // as "#N" puts its block there too and starts the buffer. This drive runs none of
    // it and answers "31,SYNTAX ERROR"; a machine that may switch to the true drive hands it there.
    uint8_t DriveMemory[2048] = {};
    // Counts the disks going in and out (an image opened or closed), for the true drive's
    // write-protect sensor, which sees every swap.
    uint32_t DiskChanges = 0;
    std::bitset<2048> DriveMemoryWritten;
    int32_t DriveCodeStart = -1;

  private:
    // Directory search: fills DirBlock with the block holding the match. A type (1 SEQ, 2 PRG,
    // 3 USR, 4 REL) skips the entries of other types; 0 takes any entry that is not scratched.
    bool FindEntry(const std::string& name, bool exact, uint8_t type = 0);
    bool LoadBlock(TDriveChannel& channel, int track, int sector);
    uint8_t AdvanceFile(TDriveChannel& channel);
    void ForgetImage();
    bool WriteBam();

    // Writing. Blocks are taken from a copy of the BAM that is written once the blocks hold their
    // data; the BAM block and the directory chain are never handed out, even where the BAM shows
    // them free.
    using TBlockSet = std::bitset<d64::kMaxBlocks>;
    TBlockSet DirectoryBlocks() const; // the BAM block and the blocks of the directory chain
    bool AllocateBlock(uint8_t* bam, const TBlockSet& keep, int& track, int& sector, d64::TBlockUse use);
    // Frees every block of a chain once (a loop ends it), except those in `keep`.
    void FreeChain(uint8_t* bam, int track, int sector, const TBlockSet& keep) const;
    // The bytes of a file's chain, as a read would deliver them.
    std::string ReadChain(int track, int sector) const;
    // True, with "26,WRITE PROTECT ON" as the status, when the image file cannot be written.
    bool WriteProtected();
    // Before every change: the image must still be the file of its name ("74,DRIVE NOT READY"
    // otherwise), and the BAM is read afresh in case another program changed it.
    bool ReadyToWrite();
    // Holds the image file's lock for the span of one change; "74,DRIVE NOT READY" when another
    // program keeps it.
    class TChangeLock {
      public:
        explicit TChangeLock(TDiskDrive& drive);
        ~TChangeLock();
        TChangeLock(const TChangeLock&) = delete;
        TChangeLock& operator=(const TChangeLock&) = delete;
        bool Held() const { return Locked; }

      private:
        TD64Image& Image;
        bool Locked;
    };
    // Blocks a channel's file may take at its close: the free ones less those the files being
    // written on other channels will take.
    int BlocksLeft(const TDriveChannel& channel) const;
    // The channel writing the file of this padded name, or null.
    const TDriveChannel* WritingFile(const std::string& padded) const;
    uint8_t RefuseWrite(TDriveChannel& channel, TDriveStatus status);
    // Puts a closed channel's file on the disk; false (with the status saying why) leaves the
    // image as it was.
    bool CommitFile(TDriveChannel& channel);
    bool FindFreeEntry();

    // Directory listing on channel 0.
    void StartListing(const std::string& name);
    void NextListingLines();

    // Commands.
    void FormatNewImage(const std::string& text);
    bool RenameFile(const std::string& text);
    bool ScratchFiles(const std::string& pattern);
    bool BlockRead(const std::string& command);
    void UserCommand(const std::string& command);
    void NoteBlockExecute(const std::string& command);
    bool ValidateDisk();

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
