// Command and file sequences sent over the serial bus to the drive, on a fixed image: opens,
// closes, writes and reads as the KERNAL issues them, and commands on channel 15. After each input
// every channel is closed and the image must be consistent (no lost, doubly used or free-but-used
// blocks). An input may also stop the drive's writes at some point, as if the process had ended
// there: every later block write is dropped, and the image may then hold lost blocks but no damage.
//
// Input: a series of operations. First byte: operation (low 3 bits) and channel (next 4 bits);
// texts and byte counts follow as a length byte and the bytes. Operation 6 reads the status
// (channel 0) or lets channel - 1 more block writes through and drops the rest.
#include "fuzz_support.h"
#include "media/d64_check.h"
#include "media/disk_drive.h"
#include "media/serial_bus.h"
#include <unistd.h>

namespace {

struct TReader {
    const uint8_t* Data;
    size_t Size, At = 0;
    bool More() const { return At < Size; }
    uint8_t Byte() { return At < Size ? Data[At++] : 0; }
    std::string Text(size_t limit) {
        size_t length = Byte() % (limit + 1);
        length = std::min(length, Size - At);
        std::string text(reinterpret_cast<const char*>(Data + At), length);
        At += length;
        return text;
    }
};

// The drive under test and the bus in front of it, kept for the whole run.
TDiskDrive& Drive() {
    static TDiskDrive drive;
    return drive;
}
TSerialBus& Bus() {
    static TSerialBus bus(Drive());
    return bus;
}

constexpr uint8_t kListen = 0x28, kUnlisten = 0x3F, kTalk = 0x48, kUntalk = 0x5F;

void Send(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i)
        Bus().SendByte(uint8_t(bytes[i]), i + 1 == bytes.size());
}

void Open(int channel, const std::string& name) {
    if (name.empty()) return; // the KERNAL sends no open without a name
    Bus().Command(kListen);
    Bus().Secondary(uint8_t(0xF0 | channel));
    Send(name);
    Bus().Command(kUnlisten);
}

void Close(int channel) {
    Bus().Command(kListen);
    Bus().Secondary(uint8_t(0xE0 | channel));
    Bus().Command(kUnlisten);
}

void Print(int channel, const std::string& bytes) {
    if (bytes.empty()) return;
    Bus().Command(kListen);
    Bus().Secondary(uint8_t(0x60 | channel));
    Send(bytes);
    Bus().Command(kUnlisten);
}

void Get(int channel, int count) {
    Bus().Command(kTalk);
    Bus().Secondary(uint8_t(0x60 | channel));
    for (int i = 0; i < count; ++i) {
        uint8_t byte;
        if (Bus().ReceiveByte(byte) != 0) break;
    }
    Bus().Command(kUntalk);
}

struct TFixture {
    std::string ImagePath;
    std::vector<uint8_t> Image;

    TFixture() {
        // NEW makes its image in the current folder: keep that inside the scratch folder.
        if (chdir(fuzz::ScratchFolder().c_str()) != 0) fuzz::Fail("chdir");
        TDiskDrive& drive = Drive();
        drive.ResetDrive();
        Open(15, "N:FUZZ,FZ");
        if (!drive.Image.IsOpen()) fuzz::Fail("NEW made no image");
        ImagePath = (fuzz::ScratchFolder() / "base.d64").string();
        std::string made = drive.ImageName;
        drive.ResetDrive();
        std::filesystem::rename(made, ImagePath);
        drive.ImageName = ImagePath;
        drive.AttachDisk();
        // Three files: a program over three blocks, a short sequential file, an empty one.
        const char* names[] = {"PROGRAM", "NOTES,S", "EMPTY"};
        const int sizes[] = {600, 20, 0};
        for (int f = 0; f < 3; ++f) {
            Open(1, names[f]);
            std::string bytes;
            for (int i = 0; i < sizes[f]; ++i)
                bytes += char('A' + i % 26);
            Print(1, bytes);
            Close(1);
        }
        drive.ResetDrive();
        fuzz::ReadFile(ImagePath, Image);
        if (Image.size() != d64::kStandardSize) fuzz::Fail("base image has the wrong size");
    }
};

TFixture& Fixture() {
    static TFixture fixture;
    return fixture;
}

void RemoveOtherImages(const std::string& keep) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(fuzz::ScratchFolder(), error)) {
        if (entry.path().string() != keep) std::filesystem::remove(entry.path(), error);
    }
}

// The stop: block writes left before it (-1: none planned), and whether one was dropped.
struct TStop {
    int Left = -1;
    bool Dropped = false;
    bool operator()() {
        if (Left < 0) return true;
        if (Left == 0) return !(Dropped = true);
        --Left;
        return true;
    }
};

// The damage an image file shows; with `strict`, lost blocks count too.
std::string ImageDamage(const std::string& path, bool strict) {
    std::vector<uint8_t> bytes;
    fuzz::ReadFile(path, bytes);
    const d64::TImageCheck check = d64::CheckImage(bytes);
    if (!check.Damage.empty()) return check.Damage;
    return strict && check.LostBlocks != 0 ? std::to_string(check.LostBlocks) + " lost blocks"
                                           : std::string();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFixture& fixture = Fixture();
    TDiskDrive& drive = Drive();
    drive.ResetDrive();
    fuzz::WriteFile(fixture.ImagePath, fixture.Image.data(), fixture.Image.size());
    drive.ImageName = fixture.ImagePath;
    if (!drive.AttachDisk()) fuzz::Fail("fixed image does not attach");
    if (!d64::CheckImage(drive.Image).Consistent()) fuzz::Fail("base image inconsistent");
    static TStop stop;
    stop = TStop();
    drive.Image.WriteGate = [] { return stop(); };

    TReader in{data, size};
    while (in.More()) {
        uint8_t op = in.Byte();
        int channel = (op >> 3) & 15;
        switch (op & 7) {
        case 0: Open(channel, in.Text(40)); break;
        case 1: Close(channel); break;
        case 2: Print(channel, in.Text(255)); break;
        case 3: Get(channel, in.Byte() + 1); break;
        case 4: Open(15, in.Text(40)); break;
        case 5: Print(15, in.Text(40)); break;
        case 6:
            if (channel == 0) Get(15, 40);
            if (channel != 0 && stop.Left < 0) stop.Left = channel - 1;
            break;
        default: // a whole file written in one go, bigger than a block or two
            Open(1, in.Text(20));
            Print(1, std::string(size_t(in.Byte()) * 3, 'x'));
            Close(1);
            break;
        }
    }
    for (int channel = 0; channel < TDiskDrive::kChannels; ++channel)
        Close(channel);
    // The fixed image, and the one attached now (NEW may have made another).
    const std::string attached = drive.Image.IsOpen() ? drive.ImageName : std::string();
    drive.ResetDrive();
    drive.Image.WriteGate = nullptr;
    for (const std::string& path : {fixture.ImagePath, attached}) {
        if (path.empty() || !std::filesystem::exists(path)) continue;
        if (std::string damage = ImageDamage(path, !stop.Dropped); !damage.empty())
            fuzz::Fail("image inconsistent after the sequence: " + damage + " (status " + drive.StatusText() +
                       ")");
    }
    RemoveOtherImages(fixture.ImagePath);
    return 0;
}
