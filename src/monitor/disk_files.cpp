#include "monitor/disk_files.h"

#include "drive/drive1541.h"
#include "machine/c64_core.h"
#include "media/bus_status.h"
#include "media/disk_drive.h"

namespace {
constexpr int kChannel = 14;

bool DiskReady(TC64Core& m, std::string& problem) {
    TDiskDrive& drive = m.Drive;
    if (m.TrueDrive) m.TrueDrive->FlushDisk();
    if (!drive.Image.IsOpen() && (drive.ImageName.empty() || !drive.AttachDisk())) {
        problem = "no disk in drive 8";
        return false;
    }
    return true;
}

std::string Status(const TDiskDrive& drive) {
    std::string text = drive.StatusText();
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    return text;
}
} // namespace

bool ReadDiskFile(TC64Core& m, const std::string& name, std::string& bytes, std::string& problem) {
    if (!DiskReady(m, problem)) return false;
    TDiskDrive& drive = m.Drive;
    bytes.clear();
    if (drive.OpenRead(kChannel, name) != bus::kOk) {
        problem = Status(drive);
        drive.CloseChannel(kChannel);
        return false;
    }
    for (;;) {
        uint8_t byte = 0;
        const uint8_t status = drive.ReadChannel(kChannel, byte);
        if (status & bus::kTimeout) break;
        bytes.push_back(char(byte));
        if (status & bus::kEndOfFile) break;
        if (bytes.size() > 0x100000) break;
    }
    const std::string status = Status(drive);
    drive.CloseChannel(kChannel);
    if (bytes.empty()) {
        problem = status.starts_with("00") ? name + ": the file is empty" : status;
        return false;
    }
    return true;
}

bool WriteDiskFile(TC64Core& m, const std::string& name, const std::string& bytes, std::string& problem) {
    if (!DiskReady(m, problem)) return false;
    TDiskDrive& drive = m.Drive;
    bool ok = drive.OpenWrite(kChannel, "@0:" + name + ",P,W") == bus::kOk;
    for (size_t i = 0; ok && i < bytes.size(); i++)
        ok = drive.WriteChannel(kChannel, uint8_t(bytes[i]), i + 1 == bytes.size()) == bus::kOk;
    drive.CloseChannel(kChannel);
    const std::string status = Status(drive);
    if (m.TrueDrive && m.TrueDrive->Disk.Track) m.TrueDrive->Disk.Load(m.TrueDrive->Disk.Track);
    if (!ok || !status.starts_with("00")) {
        problem = status;
        return false;
    }
    return true;
}
