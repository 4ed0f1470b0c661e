#include "snapshot/snapshot.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "cartridge/cartridge.h"
#include "cartridge/crt_image.h"
#include "cia/cia.h"
#include "cpu/cpu.h"
#include "drive/drive1541.h"
#include "machine/c64_core.h"
#include "machine/memory_map.h"
#include "sound/sid.h"
#include "support/crc32.h"
#include "support/file_utils.h"
#include "support/state_archive.h"
#include "video/vic.h"

namespace {

constexpr char kMagic[8] = {'Z', 'T', 'X', 'S', 'N', 'A', 'P', 0x1A};
constexpr size_t kHeaderSize = 12;
constexpr size_t kMaxSnapshotBytes = 64u << 20;
constexpr int kMaxChunks = 16;

void Put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; i++)
        out += char((v >> (8 * i)) & 0xFF);
}
uint32_t Get32(const char* p) {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++)
        v |= uint32_t(uint8_t(p[i])) << (8 * i);
    return v;
}

void PutChunk(std::string& out, const char* tag, const std::string& payload) {
    out.append(tag, 4);
    Put32(out, uint32_t(payload.size()));
    out += payload;
    Put32(out, Crc32(payload.data(), payload.size()));
}

// The high-level drive's part: the image's name, the bus's addressing and the drive code sent.
void TransferDisk(TStateArchive& a, TC64Core& m, std::string& imageName) {
    a.Text(imageName, 4096);
    TSerialBus& bus = m.Bus;
    a(bus.LastCommand);
    a(bus.Device);
    a(bus.LastSecondary);
    a(bus.Channel);
    a.Text(bus.FileName, 4096);
    TDiskDrive& drive = m.Drive;
    a.Text(drive.CommandString, 4096);
    a(drive.DriveMemory);
    uint8_t written[2048 / 8] = {};
    for (size_t i = 0; i < 2048; i++)
        if (drive.DriveMemoryWritten[i]) written[i / 8] |= uint8_t(1u << (i % 8));
    a(written);
    for (size_t i = 0; i < 2048; i++)
        drive.DriveMemoryWritten[i] = (written[i / 8] >> (i % 8)) & 1;
    a(drive.DriveCodeStart);
    if (drive.DriveCodeStart < -1 || drive.DriveCodeStart > 0xFFFF) drive.DriveCodeStart = -1;
}

void TransferKeyFeed(TStateArchive& a, TKeyFeed& feed) {
    a.Text(feed.Keys);
    a.Text(feed.KernalKeys);
    a(feed.PendingKey);
    a(feed.PendingParameter);
    a(feed.LineCounter);
    a(feed.Interval);
    if (feed.Interval < 1) feed.Interval = 1;
}

std::string Chunk(void (*transfer)(TStateArchive&, TC64Core&), TC64Core& m) {
    std::string out;
    TStateArchive a(out);
    transfer(a, m);
    return out;
}

// The chunks of the machine's components, in the order they are saved and loaded.
struct TComponent {
    const char* Tag;
    void (*Transfer)(TStateArchive&, TC64Core&);
};
const TComponent kComponents[] = {
    {"MACH", [](TStateArchive& a, TC64Core& m) { m.TransferState(a); }},
    {"CPU ", [](TStateArchive& a, TC64Core& m) { m.CPU->TransferState(a); }},
    {"VIC ", [](TStateArchive& a, TC64Core& m) { m.VIC->TransferState(a); }},
    {"CIA1", [](TStateArchive& a, TC64Core& m) { m.CIA1->TransferState(a); }},
    {"CIA2", [](TStateArchive& a, TC64Core& m) { m.CIA2->TransferState(a); }},
    {"SID ", [](TStateArchive& a, TC64Core& m) { m.SID->TransferState(a); }},
    {"KEYF", [](TStateArchive& a, TC64Core& m) { TransferKeyFeed(a, m.KeyFeed); }},
};

const TSnapshotChunk* Find(const TSnapshotChunk* chunks, int count, const char* tag) {
    for (int i = 0; i < count; i++)
        if (std::memcmp(chunks[i].Tag, tag, 4) == 0) return &chunks[i];
    return nullptr;
}

// "CPU " reads as "CPU" in messages.
std::string TagName(const char* tag) {
    std::string text(tag, 4);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

bool Known(const char* tag) {
    for (const TComponent& c : kComponents)
        if (std::memcmp(c.Tag, tag, 4) == 0) return true;
    return std::memcmp(tag, "DISK", 4) == 0 || std::memcmp(tag, "DRV1", 4) == 0 ||
           std::memcmp(tag, "CART", 4) == 0;
}

// Applies checked chunks; false with the reason when one does not fit this machine's layout (the
// machine is then partly loaded: the caller restores what it had).
bool Apply(TC64Core& m, const TSnapshotChunk* chunks, int count, const std::string& name,
           std::string& problem, std::string& warning) {
    auto damaged = [&](const char* tag) {
        problem = name + " is a damaged snapshot: the " + TagName(tag) + " chunk does not fit";
        return false;
    };
    // The cartridge first: the memory map's rows are made for the port's cartridge.
    if (const TSnapshotChunk* c = Find(chunks, count, "CART")) {
        TStateArchive a(c->Data, c->Size);
        std::string crt;
        a.Text(crt, kMaxSnapshotBytes);
        TCrtImage image;
        std::string why;
        if (!a.Ok() || !ParseCrt(crt, image, why)) return damaged("CART");
        std::unique_ptr<TCartridge> cartridge = TCartridge::Create(image, why);
        if (!cartridge) {
            problem = name + " holds a cartridge this machine cannot run: " + why;
            return false;
        }
        a.Text(cartridge->Name, 4096);
        m.Cartridge = std::move(cartridge);
        m.Memory->BuildMemoryHandlers();
        m.Cartridge->TransferState(a);
        if (!a.Complete()) return damaged("CART");
    } else {
        m.Cartridge.reset();
        m.Memory->BuildMemoryHandlers();
    }

    // The disk: the image of the name goes in (or none), before the true drive senses it.
    {
        const TSnapshotChunk* c = Find(chunks, count, "DISK");
        TStateArchive a(c->Data, c->Size);
        std::string imageName;
        TransferDisk(a, m, imageName);
        if (!a.Complete()) return damaged("DISK");
        TDiskDrive& drive = m.Drive;
        const bool same = drive.Image.IsOpen() && drive.ImageName == imageName;
        if (!same) {
            if (m.TrueDrive) m.TrueDrive->FlushDisk();
            drive.DetachDisk();
            drive.ImageName = imageName;
            if (!imageName.empty() && !drive.AttachDisk()) {
                warning = "the disk image " + imageName + " of " + name + " could not be opened";
                drive.ImageName.clear();
            }
        }
    }

    const TSnapshotChunk* trueDrive = Find(chunks, count, "DRV1");
    if (trueDrive && !m.TrueDrive && !m.AttachTrueDrive(m.DriveRom)) {
        problem = name + " needs the true drive, and the 1541 ROM was not found";
        return false;
    }
    if (!trueDrive) m.DetachTrueDrive();

    for (const TComponent& component : kComponents) {
        const TSnapshotChunk* c = Find(chunks, count, component.Tag);
        TStateArchive a(c->Data, c->Size);
        component.Transfer(a, m);
        if (!a.Complete()) return damaged(component.Tag);
    }
    if (trueDrive) {
        TStateArchive a(trueDrive->Data, trueDrive->Size);
        m.TrueDrive->TransferState(a);
        if (!a.Complete()) return damaged("DRV1");
    }
    m.StateLoaded();
    return true;
}

} // namespace

std::string SnapshotBytes(TC64Core& m) {
    std::string out(kMagic, sizeof kMagic);
    out += char(kSnapshotVersion & 0xFF);
    out += char(kSnapshotVersion >> 8);
    out += std::string(2, '\0');
    for (const TComponent& c : kComponents)
        PutChunk(out, c.Tag, Chunk(c.Transfer, m));
    {
        std::string payload;
        TStateArchive a(payload);
        std::string imageName = m.Drive.Image.IsOpen() ? m.Drive.ImageName : std::string();
        TransferDisk(a, m, imageName);
        PutChunk(out, "DISK", payload);
    }
    if (m.TrueDrive) {
        std::string payload;
        TStateArchive a(payload);
        m.TrueDrive->TransferState(a);
        PutChunk(out, "DRV1", payload);
    }
    if (m.Cartridge) {
        std::string payload;
        TStateArchive a(payload);
        std::string crt = m.Cartridge->SaveCrt();
        a.Text(crt);
        a.Text(m.Cartridge->Name);
        m.Cartridge->TransferState(a);
        PutChunk(out, "CART", payload);
    }
    PutChunk(out, "END ", std::string());
    return out;
}

bool SaveSnapshot(TC64Core& machine, const std::string& path, std::string& problem) {
    const std::string bytes = SnapshotBytes(machine);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out.write(bytes.data(), std::streamsize(bytes.size()));
    if (out) out.close();
    if (!out) {
        problem = "cannot write the snapshot " + path;
        return false;
    }
    return true;
}

bool ReadSnapshotChunks(const std::string& bytes, const std::string& name, TSnapshotChunk* chunks,
                        int capacity, int& count, std::string& problem) {
    count = 0;
    if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        problem = name + " is not a Zantrix snapshot";
        return false;
    }
    const uint32_t version = uint8_t(bytes[8]) | uint32_t(uint8_t(bytes[9])) << 8;
    if (version != kSnapshotVersion) {
        problem = name + " is a snapshot of version " + std::to_string(version) +
                  "; this Zantrix reads version " + std::to_string(kSnapshotVersion);
        return false;
    }
    size_t at = kHeaderSize;
    for (;;) {
        if (bytes.size() - at < 8) {
            problem = name + " is a damaged snapshot: it ends inside a chunk";
            return false;
        }
        TSnapshotChunk chunk;
        std::memcpy(chunk.Tag, bytes.data() + at, 4);
        chunk.Size = Get32(bytes.data() + at + 4);
        const std::string tag = TagName(chunk.Tag);
        if (bytes.size() - at - 8 < size_t(chunk.Size) + 4) {
            problem = name + " is a damaged snapshot: the " + tag + " chunk is cut short";
            return false;
        }
        chunk.Data = bytes.data() + at + 8;
        if (Crc32(chunk.Data, chunk.Size) != Get32(chunk.Data + chunk.Size)) {
            problem = name + " is a damaged snapshot: the " + tag + " chunk fails its checksum";
            return false;
        }
        at += 8 + size_t(chunk.Size) + 4;
        if (tag == "END") break;
        if (!Known(chunk.Tag) || Find(chunks, count, chunk.Tag) || count == capacity) {
            problem = name + " is a damaged snapshot: an unknown or repeated chunk " + tag;
            return false;
        }
        chunks[count++] = chunk;
    }
    if (at != bytes.size()) {
        problem = name + " is a damaged snapshot: bytes follow its end";
        return false;
    }
    for (const TComponent& c : kComponents)
        if (!Find(chunks, count, c.Tag)) {
            problem = name + " is a damaged snapshot: the " + TagName(c.Tag) + " chunk is missing";
            return false;
        }
    if (!Find(chunks, count, "DISK")) {
        problem = name + " is a damaged snapshot: the DISK chunk is missing";
        return false;
    }
    return true;
}

bool RestoreSnapshot(TC64Core& machine, const std::string& bytes, const std::string& name,
                     std::string& problem, std::string& warning) {
    TSnapshotChunk chunks[kMaxChunks];
    int count = 0;
    if (!ReadSnapshotChunks(bytes, name, chunks, kMaxChunks, count, problem)) return false;
    const std::string before = SnapshotBytes(machine);
    if (Apply(machine, chunks, count, name, problem, warning)) return true;
    // Back to what the machine was.
    std::string ignored, ignoredWarning;
    TSnapshotChunk own[kMaxChunks];
    int ownCount = 0;
    if (ReadSnapshotChunks(before, name, own, kMaxChunks, ownCount, ignored))
        Apply(machine, own, ownCount, name, ignored, ignoredWarning);
    return false;
}

bool NewFileOrSnapshot(const std::string& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) return true;
    if (error || !std::filesystem::is_regular_file(path, error)) return false;
    std::ifstream in(path, std::ios::binary);
    char head[sizeof kMagic] = {};
    in.read(head, sizeof head);
    return in.gcount() == sizeof head && std::memcmp(head, kMagic, sizeof kMagic) == 0;
}

bool LoadSnapshot(TC64Core& machine, const std::string& path, std::string& problem, std::string& warning) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        problem = "cannot open the snapshot " + path;
        return false;
    }
    std::string bytes;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.append(buffer, size_t(in.gcount()));
        if (bytes.size() > kMaxSnapshotBytes) {
            problem = path + " is too large for a snapshot";
            return false;
        }
    }
    return RestoreSnapshot(machine, bytes, ExtractFileName(path), problem, warning);
}
