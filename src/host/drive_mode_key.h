// The host key for drive 8's mode (Alt+F12): virtual, automatic and true drive in turn, the one
// chosen named in the title for a while.
#pragma once

// Switches the machine's drive to the next mode; without the drive's ROM it stays virtual and the
// title says why.
void NextDriveMode();
