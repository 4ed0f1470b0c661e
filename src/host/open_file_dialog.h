// The host's open-file dialogs: the one a host key opens (disk images, programs, tunes) and the one
// the drive shows when it needs a disk image and knows none.
#pragma once
#include <string>

// Asks for a file: a .d64 (any case) replaces the attached disk image, anything else goes to the
// program loader. Cancelling does nothing.
void OpenFileDialog();
// What the chosen file does: attach it as the disk image, or load it as a program.
void OpenChosenFile(const std::string& path);
// Lets the drive ask the user for an image through the chooser.
void InstallDiskImageChooser();
