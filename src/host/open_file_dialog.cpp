#include "host/open_file_dialog.h"

#include "host/file_chooser.h"
#include "host/line_tick.h"
#include "loaders/cartridge_loader.h"
#include "loaders/program_loader.h"
#include "loaders/tape_loader.h"
#include "machine/c64_core.h"
#include "media/disk_drive.h"
#include "media/media_file.h"
#include "support/file_utils.h"

namespace {

// The chooser, with the title saying that the machine waits behind it.
std::string ChooseWithPause(const std::string& title, const std::string& filter,
                            const std::string& patterns) {
    ShowChooserPause(true);
    std::string chosen = ChooseFile(title, filter, patterns);
    ShowChooserPause(false);
    return chosen;
}

} // namespace

bool OpenChosenFile(const std::string& path) {
    if (path.empty()) return false;
    TMediaFile file = ClassifyMediaFile(path);
    switch (file.Kind) {
    case TMediaKind::Refused: ShowNotice(file.Refusal); return false;
    case TMediaKind::DiskImage: {
        if (!C64) return false;
        TDiskDrive& drive = C64->Drive;
        drive.DetachDisk();
        drive.ImageName = path;
        if (drive.AttachDisk()) return true;
        ShowNotice(!drive.AttachProblem.empty() ? drive.AttachProblem
                                                : "cannot read the disk image " + ExtractFileName(path));
        return false;
    }
    case TMediaKind::Cartridge: {
        if (!C64) return false;
        std::string problem;
        if (AttachCartridge(*C64, path, problem)) return true;
        ShowNotice(problem);
        return false;
    }
    case TMediaKind::TapeImage: {
        if (!C64) return false;
        std::string problem, repair;
        if (!AttachTape(*C64, path, problem, &repair)) {
            ShowNotice(problem);
            return false;
        }
        ShowNotice(repair.empty()
                       ? ExtractFileName(path) + " is in the cassette deck: LOAD, then Ctrl+F11 presses PLAY"
                       : repair);
        return true;
    }
    case TMediaKind::TapeArchive: {
        if (!C64) return false;
        std::string problem, repair;
        if (!LoadT64File(*C64, path, 0, &problem, &repair)) {
            ShowNotice(problem);
            return false;
        }
        if (!repair.empty()) ShowNotice(repair);
        return true;
    }
    case TMediaKind::Program:
    case TMediaKind::Tune:
        if (!C64) return false;
        LoadProgramFile(*C64, path);
        return true;
    }
    return false;
}

void OpenFileDialog() {
    // Other disk images are listed too, so that choosing one says why it cannot run.
    OpenChosenFile(ChooseWithPause("Open", "C64 files (*.d64,*.g64,*.p00,*.prg,*.sid,*.t64,*.crt,*.tap)",
                                   "*.D64;*.P00;*.PRG;*.SID;*.CRT;*.T64;*.TAP;*.D71;*.D81;*.G64"));
}

void InstallDiskImageChooser() {
    if (!C64) return;
    C64->Drive.AskForImage = [] {
        return ChooseWithPause("Open disc image", "Commodore Disc Images (*.d64,*.g64)", "*.D64;*.G64");
    };
}
