// Program entry: reads the command line, loads the ROM images and starts the machine.
#include "host/command_line.h"
#include "support/rom_images.h"

#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    TCommandLine options;
    std::string error;
    if (!ParseCommandLine(argc, argv, options, error)) {
        std::fprintf(stderr, "%s\n%s", error.c_str(), UsageText().c_str());
        return 2;
    }
    if (options.Help) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    if (options.Version) {
        std::puts("zantrix " ZANTRIX_VERSION);
        return 0;
    }

    auto roms = std::make_unique<TRomImages>();
    std::string report;
    bool romsLoaded = LoadRomImages(options.RomsFolder, *roms, report);
    std::fputs(report.c_str(), stderr);
    if (!romsLoaded) return 2;
    if (options.Headless) std::fputs(("ROM images verified:\n" + DescribeRomSources()).c_str(), stdout);
    return 0;
}
