// The command line: zantrix [options] [script-file [arguments...]]
//
// Options come first; the first argument that is not an option names the script file and every
// argument after it belongs to the script. A program, tune or disk image named in that place takes
// no arguments: options may follow it (zantrix game.prg --frames 10). "--" ends the options. An
// option's value follows as the next argument or after "=" (--roms=DIR). Each option is one row of
// the table in command_line.cpp: to add one, add a field here and a row there.
#pragma once
#include <string>
#include <vector>

struct TCommandLine {
    std::string RomsFolder; // --roms DIR; empty: the default search
    bool Headless = false;  // --headless: no window, no audio device
    bool Quiet = false;     // --quiet: no report of the ROM images verified
    bool Warp = false;      // --warp: the window starts without speed throttling
    bool NoSound = false;   // --no-sound: the window starts with sound generation off
    int Scale = 2;          // --scale N: the window's first size in multiples of the picture
    std::string KeyMap;     // --keymap symbolic|positional; empty when not given (symbolic)
    bool Help = false;
    bool Version = false;
    bool ListNatives = false; // --list-natives: print every native's declaration and exit

    std::string Screenshot;   // --screenshot FILE: PNG of the last frame
    int Frames = -1;          // --frames N: stop after N frames; -1 runs until the script ends
    std::string Wav;          // --wav FILE: record the sound
    std::string Attach;       // --attach FILE: disk image to attach
    std::string Autostart;    // --autostart FILE: program, tune or disk image to load and run
    std::string Cartridge;    // --cartridge FILE: CRT image put into the expansion port
    std::string SnapshotLoad; // --snapshot-load FILE: machine state restored at the start
    std::string Tape;         // --tape FILE: TAP image put into the cassette deck
    int T64Program = 1;       // --t64-program N: which program of a T64 archive is loaded (from 1)
    std::string Assemble;     // --assemble SOURCE: assemble a 6502 source
    bool DebugCart = false;   // --debugcart: a write to $D7FF ends the run with the value as status
    int64_t LimitCycles = -1; // --limitcycles N: the run ends after N cycles with status 1; -1 none
    int CIAModel = 0;         // --cia-model 6526|6526a: 0 the 6526, 1 the 6526A
    int SIDModel = 6581;      // --sid-model 6581|8580
    int VICModel = 6569;      // --vicii-model 6569|8565
    int DriveMode = 0;        // --drive virtual|true|auto: 0 the high-level drive, 1 the true 1541, 2 auto
    std::string Output;       // -o OUT: the assembler's program file
    std::string Preprocess;   // --preprocess FILE: run a script through the preprocessor only
    std::string Pack;         // "pack" or "unpack": --pack IN OUT / --unpack IN OUT (aPLib block format)
    std::vector<std::string> PackFiles; // IN and OUT of --pack or --unpack

    // --binarymonitor [ADDR:PORT]: VICE's remote monitor protocol on ADDR:PORT (empty: 127.0.0.1:6502)
    bool BinaryMonitor = false;
    std::string BinaryMonitorAddress;
    bool TextMonitor = false; // --monitor: the text monitor on the terminal, the machine stopped

    // --test: the script files (and folders) named are check scripts, run side by side
    bool Test = false;
    int TestTimeout = 60;  // --test-timeout SECONDS: the time each check script may take
    int TestJobs = 0;      // --test-jobs N: check scripts at once; 0 one per processor core
    std::string JUnitFile; // --junit FILE: the check scripts' results as a JUnit XML report

    std::string Palette = "default"; // --palette NAME: the colours the picture is shown with
    bool PalAspect = false;          // --aspect pal|square: the shape of a picture pixel
    std::string SettingsFile;        // --settings FILE (a headless run reads no settings without it)
    std::vector<std::string> Given;  // the options given, by name ("--scale")
    bool Has(const char* name) const;

    std::string ScriptFile;                   // replaces the built-in start-up script (or a media file)
    bool MediaFile = false;                   // ScriptFile names a program, tune or disk image
    std::vector<std::string> ScriptArguments; // what the script reads with paramstr
};

// Tells a program, tune or disk image from a script file by its name or contents.
using TMediaFileTest = bool (*)(const std::string& path);

// Parses argv into `options`. False with a one-line message in `error` (no line end) on an
// unknown option, a missing value, a bad number or an argument after a media file. Without
// `isMediaFile` every file in the script's place is a script.
bool ParseCommandLine(int argc, const char* const* argv, TCommandLine& options, std::string& error,
                      TMediaFileTest isMediaFile = nullptr);

// The usage text, one line per option, ending in a line end.
std::string UsageText();
