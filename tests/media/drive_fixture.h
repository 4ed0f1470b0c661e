// Shared helpers for the drive tests: scratch folders, images made by cc1541, and whole-file
// reads and writes through the drive's channels.
#pragma once
#include "common/peer_tools.h"
#include "common/run_program.h"
#include "common/temp_dir.h"
#include "media/bus_status.h"
#include "media/d64_check.h"
#include "media/disk_drive.h"
#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline Bytes ReadHostFile(const std::string& path) {
    const std::string bytes = ReadWholeFile(path);
    return Bytes(bytes.begin(), bytes.end());
}

inline void WriteHostFile(const std::string& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

inline Bytes Pattern(size_t size, uint8_t seed = 1) {
    Bytes data(size);
    for (size_t i = 0; i < size; ++i)
        data[i] = uint8_t(seed + i * 7 + (i >> 8));
    return data;
}

inline std::string RunCommand(const std::string& command) {
    return CommandOutput(command + " 2>&1");
}

struct TImageFile {
    std::string Name; // cc1541 spelling: lower case gives the unshifted PETSCII letters
    Bytes Data;
    std::string Type = "PRG";
};

// The consistency check of an image file, as a test message: empty when consistent.
inline std::string ImageProblem(const std::string& path) {
    const d64::TImageCheck check = d64::CheckImage(ReadHostFile(path));
    if (check.Consistent()) return std::string();
    return check.Damage.empty() ? std::to_string(check.LostBlocks) + " lost blocks" : check.Damage;
}

// What cc1541 finds wrong with an image when it lists it: its "ERROR: ..." line, or empty.
inline std::string Cc1541Problem(const std::string& path) {
    const std::string listing = RunCommand("cc1541 '" + path + "'");
    const size_t at = listing.find("ERROR");
    return at == std::string::npos ? std::string() : listing.substr(at, listing.find('\n', at) - at);
}

// A scratch folder that is also the current directory (NEW creates images there). The images are
// made by cc1541. After each test, every image that was consistent when attached must still be
// consistent: what the drive wrote must not have damaged it.
class DriveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(Scratch.Ok());
        InScratch.emplace(Scratch.Path());
        Drive.ResetDrive();
        ZANTRIX_TOOL_OR_SKIP("cc1541");
    }
    void TearDown() override {
        if (Drive.Image.IsOpen() && !Attached.count(Drive.ImageName)) Attached[Drive.ImageName] = true;
        Drive.ResetDrive();
        for (const auto& [path, consistent] : Attached) {
            if (consistent && std::filesystem::exists(path)) {
                EXPECT_EQ(ImageProblem(path), "") << path << " was consistent when attached";
                EXPECT_EQ(Cc1541Problem(path), "") << path << " was consistent when attached";
            }
        }
        InScratch.reset();
    }

    // Notes an image the test attaches, and whether it is consistent then.
    void NoteAttached(const std::string& path) { Attached[path] = ImageProblem(path).empty(); }

    std::string Path(const std::string& name) const { return Scratch.File(name); }

    // Builds an image with cc1541 (disk "TEST DISK", id "ab 2a") and returns its path.
    std::string MakeImage(const std::vector<TImageFile>& files, const std::string& image = "disk.d64") {
        std::string command = "cc1541 -q -n 'test disk' -i 'ab 2a'";
        int n = 0;
        for (const TImageFile& file : files) {
            std::string local = Path("file" + std::to_string(n++) + ".bin");
            WriteHostFile(local, file.Data);
            command += " -T " + file.Type + " -f '" + file.Name + "' -w '" + local + "'";
        }
        command += " '" + Path(image) + "'";
        std::string output = RunCommand(command);
        EXPECT_TRUE(std::filesystem::exists(Path(image))) << output;
        return Path(image);
    }

    bool Attach(const std::string& path) {
        NoteAttached(path);
        Drive.ImageName = path;
        return Drive.AttachDisk();
    }

    // Reads a channel until the end flag; Status holds the status of the last read.
    Bytes ReadAll(int channel, size_t limit = 200000) {
        Bytes data;
        uint8_t byte = 0;
        for (Status = 0; Status == bus::kOk && data.size() < limit;) {
            Status = Drive.ReadChannel(channel, byte);
            if (Status == bus::kOk || Status == bus::kEndOfFile) data.push_back(byte);
        }
        return data;
    }

    // Opens, reads and returns a file the way LOAD does (channel 0).
    Bytes Load(const std::string& name, int channel = 0) {
        OpenStatus = Drive.OpenRead(channel, name);
        if (OpenStatus != bus::kOk) return Bytes();
        return ReadAll(channel);
    }

    // Writes a file the way SAVE does: open on channel 1, the last byte with the end flag.
    uint8_t Save(const std::string& name, const Bytes& data) {
        uint8_t status = Drive.OpenWrite(1, name);
        for (size_t i = 0; i < data.size() && status == bus::kOk; ++i)
            status = Drive.WriteChannel(1, data[i], i + 1 == data.size());
        Drive.CloseChannel(1);
        return status;
    }

    void Command(const std::string& text) {
        Drive.CommandString = text;
        Drive.ExecuteCommand();
    }

    // The directory as cc1541 prints it.
    std::string Cc1541Listing(const std::string& image) { return RunCommand("cc1541 '" + image + "'"); }

    TTempDir Scratch{"drive"};
    std::optional<TWorkingDirectory> InScratch;
    const std::string Dir = Scratch.Path().string();
    TDiskDrive Drive;
    std::map<std::string, bool> Attached; // image path: consistent when last attached
    uint8_t Status = 0;
    uint8_t OpenStatus = 0;
};
