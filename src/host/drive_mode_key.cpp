#include "host/drive_mode_key.h"

#include "host/line_tick.h"
#include "machine/c64_core.h"

void NextDriveMode() {
    if (!C64) return;
    TC64Core& machine = *C64;
    if (!machine.DriveRomFound) {
        ShowNotice("the 1541 drive ROM image is missing, so the true drive is unavailable");
        return;
    }
    // Virtual, then automatic, then the true drive (an automatic mode that switched counts as auto).
    const int mode = machine.AutoDrive ? 2 : machine.TrueDrive ? 1 : 0;
    const int next = mode == 0 ? 2 : mode == 2 ? 1 : 0;
    machine.SetDriveMode(next);
    ShowNotice(next == 0   ? "drive 8: virtual (the high-level drive)"
               : next == 2 ? "drive 8: auto (the true 1541 once a program needs it)"
                           : "drive 8: the true 1541");
}
