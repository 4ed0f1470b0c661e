// The host's open-file dialogs: the one a host key opens (disk images, programs, tunes) and the one
// the drive shows when it needs a disk image and knows none.
#pragma once
#include <string>

// Asks for a file: a .d64 (any case) replaces the attached disk image, a program or tune goes to the
// program loader. Cancelling does nothing.
void OpenFileDialog();
// What a chosen or dropped file does: attach it as the disk image, or load and run it as a program or
// tune. A file the machine cannot use (a cartridge, a tape, another disk format, an unreadable image)
// is refused with a notice; false then.
bool OpenChosenFile(const std::string& path);
// Lets the drive ask the user for an image through the chooser.
void InstallDiskImageChooser();
