#include "loaders/program_loader.h"

#include "cpu/cpu.h"
#include "loaders/sid_tune.h"
#include "machine/c64_core.h"
#include "machine/key_feed.h"
#include "machine/sound_output.h"
#include "media/t64_image.h"
#include "sound/sid.h"
#include "support/file_utils.h"
#include "support/qiva_file_stream.h"
#include "support/qiva_stream.h"
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {
constexpr int kStartupLines = 71750; // enough for the KERNAL to reach BASIC's prompt
constexpr uint16_t kBasicStart = 0x0801;
constexpr uint16_t kBasicTop = 0x9F00;
constexpr int32_t kP00Header = 26;
constexpr uint32_t kLoadEnd = 0xAE;   // $AE/$AF end of the loaded data
constexpr uint32_t kVariables = 0x2D; // $2D/$2E, $2F/$30, $31/$32: variables, arrays, end of arrays
constexpr uint32_t kDeviceNumber = 0xBA;

} // namespace

void ResetToPrompt(TC64Core& machine) {
    machine.Reset();
    TSID& sid = *machine.SID;
    TSoundOutput& output = *machine.Sound;
    bool sound = sid.SoundGeneration, throttle = output.SpeedThrottling;
    sid.SoundGeneration = false;
    output.SpeedThrottling = false;
    for (int line = 0; line < kStartupLines; ++line)
        machine.RunLine();
    sid.SoundGeneration = sound;
    output.SpeedThrottling = throttle;
}

namespace {

void StoreWord(uint8_t* ram, uint32_t address, uint32_t value) {
    ram[address] = uint8_t(value);
    ram[address + 1] = uint8_t(value >> 8);
}
} // namespace

void LoadProgram(TC64Core& machine, TQivaStream* stream, uint8_t device) {
    if (!stream || stream->Size() > kLargestLoadable) return;
    ResetToPrompt(machine);
    PlaceProgram(machine, *stream, device);
}

void PlaceProgram(TC64Core& machine, TQivaStream& stream, uint8_t device) {
    TQivaStream file;
    if (stream.Size() > kLargestLoadable || stream.Seek(0) != 0) return;
    file.AppendFrom(stream, stream.Size());
    file.Seek(0);
    // SID tunes go to the tune loader; one it rejects loads as a program like any other file.
    if (file.Size() >= 4) {
        char magic[4];
        file.Read(magic, 4);
        file.Seek(0);
        if ((std::memcmp(magic, "PSID", 4) == 0 || std::memcmp(magic, "RSID", 4) == 0) &&
            LoadTune(machine, file))
            return;
        file.Seek(0);
    }

    int32_t size = file.Size();
    uint8_t signature[8];
    if (file.Read(signature, 8) < 8) return;
    int32_t length;
    if (std::memcmp(signature, "C64File", 8) == 0) {
        file.Seek(kP00Header);
        length = size - 28;
    } else {
        file.Seek(0);
        length = size - 2;
    }
    uint32_t address = file.ReadWord();
    // A P00 header without its program holds nothing to load.
    if (length < 0) return;
    if (address + uint32_t(length) > 0xFFFF) length = int32_t(0x10000 - address);

    uint8_t* ram = machine.CPU->Ram;
    file.Read(ram + address, length);
    uint32_t end = address + uint32_t(length);
    StoreWord(ram, kLoadEnd, end);
    uint32_t top = end < kBasicTop ? end : kBasicTop;
    for (uint32_t pointer = kVariables; pointer <= kVariables + 4; pointer += 2)
        StoreWord(ram, pointer, top);
    ram[kDeviceNumber] = device;

    machine.KeyFeed.KernalKeys = address == kBasicStart ? "RUN\r" : "SYS" + std::to_string(address) + "\r";
    machine.CPU->InvalidateAll();
}

bool LoadProgramFile(TC64Core& machine, const std::string& fileName, std::string* problem) {
    // A missing file must not be created by opening it: it loads as an empty stream.
    std::error_code error;
    if (!std::filesystem::is_regular_file(fileName, error)) {
        TQivaStream empty;
        LoadProgram(machine, &empty, 8);
        return true;
    }
    TQivaFileStream stream(fileName);
    if (stream.Size() < 3) { // the load address and one byte at least
        if (problem) *problem = ExtractFileName(fileName) + " is too short to be a program";
        return false;
    }
    if (stream.Size() > kLargestLoadable) {
        if (problem)
            *problem = "cannot load " + fileName + ": larger than any program or tune (" +
                       std::to_string(kLargestLoadable) + " bytes)";
        return false;
    }
    LoadProgram(machine, &stream, 8);
    return true;
}

bool LoadT64File(TC64Core& machine, const std::string& fileName, int index, std::string* problem,
                 std::string* repairs) {
    const std::string name = ExtractFileName(fileName);
    std::ifstream in(fileName, std::ios::binary);
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TT64Image image;
    std::string reason;
    if (!in.good() && !in.eof()) reason = "cannot be read";
    if (reason.empty() && !ParseT64(file, image, reason)) reason = "is a damaged T64 archive: " + reason;
    if (reason.empty() && (index < 0 || size_t(index) >= image.Entries.size()))
        reason = "holds " + std::to_string(image.Entries.size()) + " programs, no program " +
                 std::to_string(index + 1);
    if (!reason.empty()) {
        if (problem) *problem = name + " " + reason;
        return false;
    }
    const TT64Entry& entry = image.Entries[size_t(index)];
    if (repairs && !entry.Repair.empty()) *repairs = name + ": " + entry.Repair;
    const std::string program = T64ProgramFile(file, entry);
    TQivaStream stream;
    stream.Write(program.data(), int32_t(program.size()));
    LoadProgram(machine, &stream, 8);
    return true;
}
