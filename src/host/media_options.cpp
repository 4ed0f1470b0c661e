#include "host/media_options.h"

#include "host/command_line.h"
#include "machine/c64_core.h"
#include "machine/key_feed.h"
#include "media/disk_drive.h"
#include "media/program_loader.h"
#include "support/file_utils.h"
#include <filesystem>

static bool AttachImage(const std::string& path, std::string& error) {
    TDiskDrive& drive = TheDiskDrive();
    drive.DetachDisk();
    drive.ImageName = path;
    if (drive.AttachDisk()) return true;
    error = "cannot attach disk image " + path + " (missing, unreadable or shorter than 174848 bytes)";
    return false;
}

bool ApplyMediaOptions(const TCommandLine& options, std::string& error) {
    for (const std::string* path : {&options.Attach, &options.Autostart}) {
        std::error_code code;
        if (!path->empty() && !std::filesystem::is_regular_file(*path, code)) {
            error = "no such file: " + *path;
            return false;
        }
    }
    if (!C64) return true;
    const std::string& autostart = options.Autostart;
    bool diskStart = !autostart.empty() && UpperText(ExtractFileExt(autostart)) == ".D64";
    if (!autostart.empty() && !diskStart && !LoadProgramFile(autostart, &error)) return false;
    if (diskStart) ResetToPrompt(*C64); // the program loader resets the machine itself
    // A reset forgets the disk, so the image goes in after the program loader's reset.
    if (!options.Attach.empty() && !AttachImage(options.Attach, error)) return false;
    if (diskStart) {
        if (!AttachImage(autostart, error)) return false;
        KeyFeed.KernalKeys = "LOAD\"*\",8,1\rRUN\r";
    }
    return true;
}
