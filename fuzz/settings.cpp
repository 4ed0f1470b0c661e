// The settings file's reader on arbitrary text: a read either takes every line or changes nothing,
// and what it took is written back and read again to the same settings.
#include "host/settings_file.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    TDesktopSettings settings, before;
    std::string problem;
    if (!ParseSettings(text, settings, problem)) {
        if (!(settings == before) || problem.empty()) std::abort();
        return 0;
    }
    TDesktopSettings again;
    if (!ParseSettings(FormatSettings(settings), again, problem)) std::abort();
    // A folder name with a line end is not kept; everything else is.
    if (settings.LastFolder.find_first_of("\r\n") != std::string::npos) settings.LastFolder.clear();
    if (!(again == settings)) std::abort();
    return 0;
}
