#include "host/quick_snapshot.h"

#include <filesystem>

#include "host/line_tick.h"
#include "host/settings_file.h"
#include "machine/c64_core.h"
#include "snapshot/snapshot.h"

namespace {
std::string QuickFile;
} // namespace

void SetQuickSnapshotFile(const std::string& path) {
    QuickFile = path;
}

std::string QuickSnapshotFile() {
    if (!QuickFile.empty()) return QuickFile;
    const std::string settings = DefaultSettingsPath();
    if (settings.empty()) return "quick.zsn";
    return (std::filesystem::path(settings).parent_path() / "quick.zsn").string();
}

void SaveQuickSnapshot() {
    if (!C64) return;
    const std::string file = QuickSnapshotFile();
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), error);
    std::string problem;
    if (SaveSnapshot(*C64, file, problem))
        ShowNotice("snapshot saved to " + file);
    else
        ShowNotice(problem);
}

void LoadQuickSnapshot() {
    if (!C64) return;
    const std::string file = QuickSnapshotFile();
    std::string problem, warning;
    if (!LoadSnapshot(*C64, file, problem, warning))
        ShowNotice(problem);
    else
        ShowNotice(warning.empty() ? "snapshot loaded from " + file : warning);
}
