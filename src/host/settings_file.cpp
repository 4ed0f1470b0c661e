#include "host/settings_file.h"

#include "video/palettes.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool ParseNumber(const std::string& text, int low, int high, int& out) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) return false;
    out = value;
    return true;
}

bool ParseSwitch(const std::string& text, bool& out) {
    if (text != "on" && text != "off") return false;
    out = text == "on";
    return true;
}

std::string Switch(bool on) {
    return on ? "on" : "off";
}

struct TSettingRow {
    const char* Name;
    const char* Values; // what the value may be, for the message on a bad one
    bool (*Read)(TDesktopSettings& s, const std::string& value);
    std::string (*Write)(const TDesktopSettings& s);
};

const TSettingRow kSettings[] = {
    {"scale", "1-8", [](TDesktopSettings& s, const std::string& v) { return ParseNumber(v, 1, 8, s.Scale); },
     [](const TDesktopSettings& s) { return std::to_string(s.Scale); }},
    {"full_screen", "on or off",
     [](TDesktopSettings& s, const std::string& v) { return ParseSwitch(v, s.FullScreen); },
     [](const TDesktopSettings& s) { return Switch(s.FullScreen); }},
    {"keymap", "symbolic or positional",
     [](TDesktopSettings& s, const std::string& v) {
         if (v != "symbolic" && v != "positional") return false;
         return s.PositionalKeys = v == "positional", true;
     },
     [](const TDesktopSettings& s) { return std::string(s.PositionalKeys ? "positional" : "symbolic"); }},
    {"joystick_port", "1 or 2",
     [](TDesktopSettings& s, const std::string& v) { return ParseNumber(v, 1, 2, s.JoystickPort); },
     [](const TDesktopSettings& s) { return std::to_string(s.JoystickPort); }},
    {"sound", "on or off", [](TDesktopSettings& s, const std::string& v) { return ParseSwitch(v, s.Sound); },
     [](const TDesktopSettings& s) { return Switch(s.Sound); }},
    {"warp", "on or off", [](TDesktopSettings& s, const std::string& v) { return ParseSwitch(v, s.Warp); },
     [](const TDesktopSettings& s) { return Switch(s.Warp); }},
    {"sid_model", "6581 or 8580",
     [](TDesktopSettings& s, const std::string& v) {
         if (v != "6581" && v != "8580") return false;
         return s.SIDModel = v == "6581" ? 6581 : 8580, true;
     },
     [](const TDesktopSettings& s) { return std::to_string(s.SIDModel); }},
    {"cia_model", "6526 or 6526a",
     [](TDesktopSettings& s, const std::string& v) {
         if (v != "6526" && v != "6526a") return false;
         return s.CIAModel = v == "6526a", true;
     },
     [](const TDesktopSettings& s) { return std::string(s.CIAModel ? "6526a" : "6526"); }},
    {"vicii_model", "6569 or 8565",
     [](TDesktopSettings& s, const std::string& v) {
         if (v != "6569" && v != "8565") return false;
         return s.VICModel = v == "6569" ? 6569 : 8565, true;
     },
     [](const TDesktopSettings& s) { return std::to_string(s.VICModel); }},
    {"palette", nullptr,
     [](TDesktopSettings& s, const std::string& v) { return FindPalette(v) ? (s.Palette = v, true) : false; },
     [](const TDesktopSettings& s) { return s.Palette; }},
    {"aspect", "pal or square",
     [](TDesktopSettings& s, const std::string& v) {
         if (v != "pal" && v != "square") return false;
         return s.PalAspect = v == "pal", true;
     },
     [](const TDesktopSettings& s) { return std::string(s.PalAspect ? "pal" : "square"); }},
    {"last_folder", "a folder",
     [](TDesktopSettings& s, const std::string& v) { return s.LastFolder = v, true; },
     // A folder whose name holds a line end cannot be kept in a line.
     [](const TDesktopSettings& s) {
         return s.LastFolder.find_first_of("\r\n") == std::string::npos ? s.LastFolder : std::string();
     }},
};

std::string Trim(const std::string& text) {
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return std::string();
    size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

} // namespace

std::string DefaultSettingsPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    fs::path folder;
    if (config && config[0] == '/') {
        folder = config;
    } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        folder = fs::path(home) / ".config";
    } else {
        return std::string();
    }
    return (folder / "zantrix" / "settings.conf").string();
}

bool ParseSettings(const std::string& text, TDesktopSettings& settings, std::string& problem) {
    TDesktopSettings read = settings;
    size_t lineNumber = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = Trim(text.substr(start, end - start));
        start = end + 1;
        ++lineNumber;
        if (line.empty() || line[0] == '#') continue;
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        size_t equals = line.find('=');
        if (equals == std::string::npos) {
            problem = where + "'" + line + "' is not of the form name = value";
            return false;
        }
        std::string name = Trim(line.substr(0, equals)), value = Trim(line.substr(equals + 1));
        for (const TSettingRow& row : kSettings) {
            if (name != row.Name) continue;
            if (!row.Read(read, value)) {
                problem =
                    where + name + " is '" + value + "', not " + (row.Values ? row.Values : PaletteNames());
                return false;
            }
        }
    }
    settings = read;
    return true;
}

std::string FormatSettings(const TDesktopSettings& settings) {
    std::string text = "# Zantrix keeps its settings here and writes this file when one changes.\n"
                       "# Options on the command line win over these lines.\n";
    for (const TSettingRow& row : kSettings)
        text += std::string(row.Name) + " = " + row.Write(settings) + "\n";
    return text;
}

void ReadSettingsFile(const std::string& path, TDesktopSettings& settings, std::string& message) {
    message.clear();
    std::error_code error;
    if (path.empty() || !fs::exists(path, error)) return;
    std::ifstream in(path, std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(in), {});
    std::string problem;
    if (!in.bad() && ParseSettings(text, settings, problem)) return;
    if (problem.empty()) problem = "cannot be read";
    settings = TDesktopSettings{};
    const std::string aside = path + ".broken";
    fs::rename(path, aside, error);
    message = "settings file " + path + ", " + problem + "; starting with the default settings (" +
              (error ? "the file could not be moved aside" : "the file is kept as " + aside) + ")";
}

bool WriteSettingsFile(const std::string& path, const TDesktopSettings& settings, std::string& error) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    if (ec) {
        error = "cannot make the folder " + fs::path(path).parent_path().string() + ": " + ec.message();
        return false;
    }
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << FormatSettings(settings);
        out.close();
        if (!out) {
            error = "cannot write " + temporary + ": " + std::strerror(errno);
            fs::remove(temporary, ec);
            return false;
        }
    }
    fs::rename(temporary, path, ec);
    if (ec) {
        error = "cannot write " + path + ": " + ec.message();
        fs::remove(temporary, ec);
        return false;
    }
    return true;
}
