// The window's quick snapshot: Alt+F10 saves the machine to one file, Alt+F9 loads it back. The
// file is the one --snapshot-load named, else quick.zsn beside the settings
// ($XDG_CONFIG_HOME/zantrix/quick.zsn).
#pragma once
#include <string>

void SetQuickSnapshotFile(const std::string& path);
std::string QuickSnapshotFile();
// The host commands of the two keys (on the machine C64); each says in the title what it did.
void SaveQuickSnapshot();
void LoadQuickSnapshot();
