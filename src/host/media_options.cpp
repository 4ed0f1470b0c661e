#include "host/media_options.h"

#include "host/command_line.h"
#include "host/line_tick.h"
#include "loaders/cartridge_loader.h"
#include "loaders/program_loader.h"
#include "loaders/tape_loader.h"
#include "machine/c64_core.h"
#include "machine/key_feed.h"
#include "media/disk_drive.h"
#include "media/media_file.h"
#include <filesystem>

static bool AttachImage(TDiskDrive& drive, const std::string& path, std::string& error) {
    drive.DetachDisk();
    drive.ImageName = path;
    if (drive.AttachDisk()) return true;
    error = !drive.AttachProblem.empty()
                ? drive.AttachProblem
                : "cannot attach disk image " + path + " (missing, unreadable or shorter than 174848 bytes)";
    return false;
}

bool ApplyMediaOptions(const TCommandLine& options, std::string& error) {
    TMediaFile attach, autostart, cartridge, tape;
    for (auto [path, kind] : {std::pair{&options.Attach, &attach}, std::pair{&options.Autostart, &autostart},
                              std::pair{&options.Cartridge, &cartridge}, std::pair{&options.Tape, &tape}}) {
        if (path->empty()) continue;
        std::error_code code;
        if (!std::filesystem::is_regular_file(*path, code)) {
            error = "no such file: " + *path;
            return false;
        }
        *kind = ClassifyMediaFile(*path);
        if (kind->Kind == TMediaKind::Refused) {
            error = kind->Refusal;
            return false;
        }
    }
    if (!options.Attach.empty() && attach.Kind != TMediaKind::DiskImage) {
        error = options.Attach + " is no D64 or G64 disk image (--autostart loads programs and tunes)";
        return false;
    }
    if (!options.Cartridge.empty() && cartridge.Kind != TMediaKind::Cartridge) {
        error = options.Cartridge + " is no CRT cartridge image";
        return false;
    }
    if (!options.Tape.empty() && tape.Kind != TMediaKind::TapeImage) {
        error = options.Tape + " is no TAP tape image";
        return false;
    }
    if (!C64) return true;
    // The cartridge first: attaching resets the machine, and a program loaded after it stays.
    if (!options.Cartridge.empty() && !AttachCartridge(*C64, options.Cartridge, error)) return false;
    if (autostart.Kind == TMediaKind::Cartridge) {
        if (!AttachCartridge(*C64, options.Autostart, error)) return false;
        return options.Attach.empty() || AttachImage(C64->Drive, options.Attach, error);
    }
    // The tape before the autostart: the loaders' reset leaves it in the deck.
    std::string tapeRepair;
    if (!options.Tape.empty() && !AttachTape(*C64, options.Tape, error, &tapeRepair)) return false;
    if (autostart.Kind == TMediaKind::TapeImage && !StartTape(*C64, options.Autostart, error, &tapeRepair))
        return false;
    if (!tapeRepair.empty()) ShowNotice(tapeRepair);
    if (autostart.Kind == TMediaKind::TapeImage)
        return options.Attach.empty() || AttachImage(C64->Drive, options.Attach, error);
    bool diskStart = !options.Autostart.empty() && autostart.Kind == TMediaKind::DiskImage;
    // The loader resets the machine first; the drive keeps its disk across a reset.
    if (autostart.Kind == TMediaKind::TapeArchive) {
        std::string repair;
        if (!LoadT64File(*C64, options.Autostart, options.T64Program - 1, &error, &repair)) return false;
        if (!repair.empty()) ShowNotice(repair);
    } else if (!options.Autostart.empty() && !diskStart && !LoadProgramFile(*C64, options.Autostart, &error))
        return false;
    if (diskStart) ResetToPrompt(*C64);
    if (!options.Attach.empty() && !AttachImage(C64->Drive, options.Attach, error)) return false;
    if (diskStart) {
        if (!AttachImage(C64->Drive, options.Autostart, error)) return false;
        C64->KeyFeed.KernalKeys = "LOAD\"*\",8,1\rRUN\r";
    }
    return true;
}
