#include "host/open_file_dialog.h"

#include "host/file_chooser.h"
#include "media/disk_drive.h"
#include "media/program_loader.h"
#include "support/file_utils.h"

void OpenChosenFile(const std::string& path) {
    if (path.empty()) return;
    if (UpperText(ExtractFileExt(path)) == ".D64") {
        TDiskDrive& drive = TheDiskDrive();
        drive.DetachDisk();
        drive.ImageName = path;
        drive.AttachDisk();
    } else {
        LoadProgramFile(path);
    }
}

void OpenFileDialog() {
    OpenChosenFile(ChooseFile("Open", "C64 files (*.d64,*.p00,*.prg,*.sid)", "*.D64;*.P00;*.PRG;*.SID"));
}

void InstallDiskImageChooser() {
    TheDiskDrive().AskForImage = [] {
        return ChooseFile("Open disc image", "Commodore Disc Images (*.d64)", "*.D64");
    };
}
