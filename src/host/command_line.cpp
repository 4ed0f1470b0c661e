#include "host/command_line.h"

#include "video/palettes.h"

#include <algorithm>
#include <charconv>

namespace {

struct TOptionRow {
    const char* name;
    const char* valueName; // nullptr for an option without a value
    const char* help;
    // Stores the value; false when it is not acceptable.
    bool (*apply)(TCommandLine& options, const std::string& value);
    bool twoValues = false; // the value and the argument after it are each passed to apply
    // The value may be left out: the next argument is taken only when it looks like one (an address
    // and port: digits, dots and colons, or "localhost...").
    bool optionalValue = false;
};

bool LooksLikeEndpoint(const std::string& text) {
    if (text.starts_with("localhost")) return true;
    return !text.empty() && text.find_first_not_of("0123456789.:") == std::string::npos;
}

bool ParseCount(const std::string& text, int& out) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0) return false;
    out = value;
    return true;
}

bool ParseCycles(const std::string& text, int64_t& out) {
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 1) return false;
    out = value;
    return true;
}

const TOptionRow kOptions[] = {
    {"--roms", "DIR", "folder with the Commodore ROM images",
     [](TCommandLine& o, const std::string& v) { return o.RomsFolder = v, true; }},
    {"--headless", nullptr, "run without window and audio device",
     [](TCommandLine& o, const std::string&) { return o.Headless = true; }},
    {"--quiet", nullptr, "leave out the report of the ROM images verified",
     [](TCommandLine& o, const std::string&) { return o.Quiet = true; }},
    {"--warp", nullptr, "start the window at full speed (Shift+F12 toggles)",
     [](TCommandLine& o, const std::string&) { return o.Warp = true; }},
    {"--no-sound", nullptr, "start the window with the sound off (Shift+F11 toggles)",
     [](TCommandLine& o, const std::string&) { return o.NoSound = true; }},
    {"--scale", "N", "open the window at N times the picture (1-8, default 2)",
     [](TCommandLine& o, const std::string& v) {
         return ParseCount(v, o.Scale) && o.Scale >= 1 && o.Scale <= 8;
     }},
    {"--keymap", "MAP", "keyboard map of the window: symbolic (default) or positional (Ctrl+F9 switches)",
     [](TCommandLine& o, const std::string& v) {
         return (v == "symbolic" || v == "positional") && (o.KeyMap = v, true);
     }},
    {"--screenshot", "FILE", "write the last frame as a PNG image",
     [](TCommandLine& o, const std::string& v) { return o.Screenshot = v, true; }},
    {"--frames", "N", "stop after N frames",
     [](TCommandLine& o, const std::string& v) { return ParseCount(v, o.Frames); }},
    {"--wav", "FILE", "record the sound to a WAV file",
     [](TCommandLine& o, const std::string& v) { return o.Wav = v, true; }},
    {"--attach", "FILE", "attach a D64 or G64 disk image to drive 8",
     [](TCommandLine& o, const std::string& v) { return o.Attach = v, true; }},
    {"--autostart", "FILE", "load and run a program, tune, T64 archive, cartridge, disk or tape image",
     [](TCommandLine& o, const std::string& v) { return o.Autostart = v, true; }},
    {"--cartridge", "FILE", "put a CRT cartridge image into the expansion port",
     [](TCommandLine& o, const std::string& v) { return o.Cartridge = v, true; }},
    {"--snapshot-load", "FILE",
     "start from a snapshot of the machine (also the file Alt+F10 saves to and Alt+F9 loads)",
     [](TCommandLine& o, const std::string& v) { return o.SnapshotLoad = v, true; }},
    {"--tape", "FILE", "put a TAP image into the cassette deck (LOAD reads it once PLAY is pressed)",
     [](TCommandLine& o, const std::string& v) { return o.Tape = v, true; }},
    {"--t64-program", "N", "program N (from 1) of a T64 archive is the one loaded (default 1)",
     [](TCommandLine& o, const std::string& v) { return ParseCount(v, o.T64Program) && o.T64Program >= 1; }},
    {"--debugcart", nullptr, "a write to $D7FF ends the run; the value written is the exit status",
     [](TCommandLine& o, const std::string&) { return o.DebugCart = true; }},
    {"--limitcycles", "N", "end the run after N processor cycles with exit status 1",
     [](TCommandLine& o, const std::string& v) { return ParseCycles(v, o.LimitCycles); }},
    {"--monitor", nullptr, "start with the machine stopped in the text monitor on the terminal",
     [](TCommandLine& o, const std::string&) { return o.TextMonitor = true; }},
    {"--binarymonitor", "[ADDR:PORT]",
     "serve VICE's binary monitor protocol on a loopback address (127.0.0.1:6502)",
     [](TCommandLine& o, const std::string& v) {
         return o.BinaryMonitor = true, o.BinaryMonitorAddress = v, true;
     },
     false, true},
    {"--test", nullptr, "run the scripts (and the folders' .qs scripts) named as checks, side by side",
     [](TCommandLine& o, const std::string&) { return o.Test = true; }},
    {"--test-timeout", "SECONDS", "time each check script may take (default 60)",
     [](TCommandLine& o, const std::string& v) {
         return ParseCount(v, o.TestTimeout) && o.TestTimeout >= 1;
     }},
    {"--test-jobs", "N", "check scripts run at once (default: one per processor core)",
     [](TCommandLine& o, const std::string& v) { return ParseCount(v, o.TestJobs) && o.TestJobs >= 1; }},
    {"--junit", "FILE", "write the check scripts' results as a JUnit XML report",
     [](TCommandLine& o, const std::string& v) { return o.JUnitFile = v, true; }},
    {"--cia-model", "MODEL", "CIA chips: 6526 (default) or 6526a",
     [](TCommandLine& o, const std::string& v) {
         if (v == "6526") return o.CIAModel = 0, true;
         if (v == "6526a" || v == "6526A") return o.CIAModel = 1, true;
         return false;
     }},
    {"--sid-model", "MODEL", "SID chip: 6581 (default) or 8580",
     [](TCommandLine& o, const std::string& v) {
         if (v != "6581" && v != "8580") return false;
         return o.SIDModel = v == "6581" ? 6581 : 8580, true;
     }},
    {"--vicii-model", "MODEL", "VIC-II chip: 6569 (default) or 8565 (grey dots at colour register writes)",
     [](TCommandLine& o, const std::string& v) {
         if (v != "6569" && v != "8565") return false;
         return o.VICModel = v == "6569" ? 6569 : 8565, true;
     }},
    {"--palette", "NAME", "the picture's colours: default, pepto or colodore (measured on real chips)",
     [](TCommandLine& o, const std::string& v) { return FindPalette(v) ? (o.Palette = v, true) : false; }},
    {"--aspect", "ASPECT", "pixel shape: square (default) or pal (as narrow as on a PAL screen)",
     [](TCommandLine& o, const std::string& v) {
         if (v != "pal" && v != "square") return false;
         return o.PalAspect = v == "pal", true;
     }},
    {"--settings", "FILE", "keep the settings in FILE (default: $XDG_CONFIG_HOME/zantrix/settings.conf)",
     [](TCommandLine& o, const std::string& v) { return o.SettingsFile = v, true; }},
    {"--drive", "MODE",
     "drive 8: virtual (default, the fast high-level drive), true (the 1541's hardware) or auto (virtual "
     "until a program sends drive code)",
     [](TCommandLine& o, const std::string& v) {
         if (v == "virtual") return o.DriveMode = 0, true;
         if (v == "true") return o.DriveMode = 1, true;
         if (v == "auto") return o.DriveMode = 2, true;
         return false;
     }},
    {"--assemble", "SOURCE", "assemble a 6502 source file",
     [](TCommandLine& o, const std::string& v) { return o.Assemble = v, true; }},
    {"-o", "OUT", "program file the assembler writes",
     [](TCommandLine& o, const std::string& v) { return o.Output = v, true; }},
    {"--preprocess", "FILE", "write a script preprocessed to standard output",
     [](TCommandLine& o, const std::string& v) { return o.Preprocess = v, true; }},
    {"--pack", "IN OUT", "compress a file into a size-prefixed aPLib block",
     [](TCommandLine& o, const std::string& v) { return o.Pack = "pack", o.PackFiles.push_back(v), true; },
     true},
    {"--unpack", "IN OUT", "decompress a size-prefixed aPLib block",
     [](TCommandLine& o, const std::string& v) { return o.Pack = "unpack", o.PackFiles.push_back(v), true; },
     true},
    {"--list-natives", nullptr, "list the natives a script can call, with their declarations",
     [](TCommandLine& o, const std::string&) { return o.ListNatives = true; }},
    {"--help", nullptr, "show this help and exit",
     [](TCommandLine& o, const std::string&) { return o.Help = true; }},
    {"--version", nullptr, "show the version and exit",
     [](TCommandLine& o, const std::string&) { return o.Version = true; }},
};

const TOptionRow* FindOption(const std::string& name) {
    for (const TOptionRow& row : kOptions)
        if (name == row.name) return &row;
    return nullptr;
}

} // namespace

bool TCommandLine::Has(const char* name) const {
    return std::find(Given.begin(), Given.end(), name) != Given.end();
}

bool ParseCommandLine(int argc, const char* const* argv, TCommandLine& options, std::string& error,
                      TMediaFileTest isMediaFile) {
    error.clear();
    int i = 1;
    for (; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg.size() < 2 || arg[0] != '-') { // the script file ("-" alone too)
            if (options.MediaFile) {
                error = "zantrix: unexpected argument '" + arg + "' after " + options.ScriptFile;
                return false;
            }
            if (options.Test || !isMediaFile || !isMediaFile(arg)) break;
            options.ScriptFile = arg;
            options.MediaFile = true;
            continue;
        }

        std::string name = arg, value;
        bool inlineValue = false;
        if (size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inlineValue = true;
        }
        const TOptionRow* row = FindOption(name);
        if (!row) {
            error = "zantrix: unknown option '" + arg + "'";
            return false;
        }
        if (row->optionalValue && !inlineValue) {
            if (i + 1 < argc && LooksLikeEndpoint(argv[i + 1])) value = argv[++i];
        } else if (row->valueName && !inlineValue) {
            if (i + 1 >= argc) {
                error = "zantrix: option " + name + " needs a value " + row->valueName;
                return false;
            }
            value = argv[++i];
        } else if (!row->valueName && inlineValue) {
            error = "zantrix: option " + name + " takes no value";
            return false;
        }
        options.Given.push_back(name);
        if (!row->apply(options, value)) {
            error = "zantrix: option " + name + ": '" + value + "' is not a valid " + row->valueName;
            return false;
        }
        if (row->twoValues) {
            if (i + 1 >= argc) {
                error = "zantrix: option " + name + " needs a value " + row->valueName;
                return false;
            }
            row->apply(options, argv[++i]);
        }
    }
    if (i < argc) {
        if (options.MediaFile) {
            error = std::string("zantrix: unexpected argument '") + argv[i] + "' after " + options.ScriptFile;
            return false;
        }
        options.ScriptFile = argv[i++];
        options.ScriptArguments.assign(argv + i, argv + argc);
    }
    return true;
}

std::string UsageText() {
    std::string text = "usage: zantrix [options] [script-file [arguments...]]\n"
                       "       zantrix [options] program-tune-or-disk-file [options]\n"
                       "Runs a PAL Commodore 64; a script file replaces the built-in start-up script.\n"
                       "Options:\n";
    for (const TOptionRow& row : kOptions) {
        std::string left =
            std::string("  ") + row.name + (row.valueName ? std::string(" ") + row.valueName : "");
        left.resize(std::max<size_t>(left.size() + 2, 22), ' ');
        text += left + row.help + "\n";
    }
    return text;
}
