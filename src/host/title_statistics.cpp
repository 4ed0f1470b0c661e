#include "host/title_statistics.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "host/main_window.h"

int32_t ElapsedMilliseconds(uint32_t now, uint32_t then) {
    int32_t difference = int32_t(now - then);
    return difference == INT32_MIN ? INT32_MAX : std::abs(difference);
}

std::string StatisticsTitle(int32_t elapsed, uint64_t frames, uint64_t cycles) {
    float factor = 1000.0f / float(elapsed);
    long long fps = std::llrint(double(frames) * factor);
    long long percent = std::llrint(double(cycles) * 100.0 * factor / kPalClockHz);
    long long megahertz = (long long)((double(cycles) + 500000.0) * 0.000001 * factor);
    return std::string(kProductTitle) + "/" + std::to_string(fps) + "FPS/" + std::to_string(percent) + "%/" +
           std::to_string(megahertz) + "MHz - Version " + ZANTRIX_VERSION + " Build " + ZANTRIX_BUILD;
}

std::string StatusText(const TTitleStatus& status) {
    std::string text;
    if (status.Warp) text += " - warp";
    if (status.SoundOff) text += " - sound off";
    if (status.FrameSkip > 1) text += " - frame skip " + std::to_string(status.FrameSkip);
    if (status.Paused) text += " - paused";
    if (status.Chooser) text += " - file chooser: paused";
    if (status.Monitor) text += " - monitor";
    if (status.JamAddress >= 0) {
        char jam[32];
        std::snprintf(jam, sizeof jam, " - CPU JAM at $%04X", unsigned(status.JamAddress & 0xFFFF));
        text += jam;
    }
    if (status.DriveAuto) text += status.DriveHalfTrack > 0 ? " - 1541 auto:" : " - 1541 auto";
    if (status.DriveHalfTrack > 0) {
        text += status.DriveAuto ? " track " : " - 1541 track ";
        text += std::to_string(status.DriveHalfTrack / 2);
        if (status.DriveHalfTrack & 1) text += ".5";
        if (status.DriveLed) text += " LED";
    }
    if (status.TapeCounter >= 0) {
        char counter[16];
        std::snprintf(counter, sizeof counter, " - tape %03d", int(status.TapeCounter % 1000));
        text += counter;
        if (status.TapePlay) text += " PLAY";
        if (status.TapeMoving) text += " motor";
    }
    if (!status.Notice.empty()) text += " - " + status.Notice;
    return text;
}
