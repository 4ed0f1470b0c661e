// The script host: the one script engine of the run, the emulator's natives, the prelude that exposes
// the keyboard tables and RAM, and the start-up script that is the emulator's main loop.
//
// Start-up creates the engine (no compiled-code cache), registers the natives, compiles the script
// file named on the command line or the built-in main loop `void main(){while(!ShouldExit())
// EmulateLine();}`, and takes the script's `OpcodeTrap` function for trap numbers 8-255. Run calls
// the program's entry routines once; natives run synchronously on this thread.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char* kStartupScript = "void main(){while(!ShouldExit())EmulateLine();}";

struct TScriptHostSettings {
    std::string ProgramPath;                  // paramstr(0)
    std::string ScriptFile;                   // empty: the built-in main loop
    std::vector<std::string> ScriptArguments; // paramstr(2)...
    int64_t FrameLimit = -1;                  // ShouldExit answers 1 once this many frames have passed
};

// Creates the engine with the host's settings and hooks and compiles the script. False with the
// engine's error text in `errors` when the script does not compile.
bool StartScriptHost(const TScriptHostSettings& settings, std::string& errors);
// Runs the compiled program once. The exit status: the one given to Quit (which ends the run at
// once), else the integer `main` returns (0 for a `main` of another type). A fault of the script or a
// failed run-time check ends the run with its message on standard error ("Run-time error(file)[line]:
// division by zero") and kRunTimeErrorStatus, after what the script printed.
int RunScriptHost();
inline constexpr int kRunTimeErrorStatus = 70;
// Releases the engine (and the processor's link to OpcodeTrap).
void StopScriptHost();

// Every native of the host with its declaration, in registration order (for --list-natives and the
// README).
struct TScriptHostNative {
    const char* Name;
    void* Address;
    const char* Declaration;
    std::string (*MachineCode)() = nullptr; // the same native as script-convention code, when set
};
const std::vector<TScriptHostNative>& ScriptHostNatives();
// The declarations of the emulator's natives, then of the script language's built-in natives, one
// per line (zantrix --list-natives).
std::string NativeDeclarationsText();

// The text screen (40 x 25 screen codes at the video matrix) as 25 lines of ASCII, each ending "\n":
// letters, digits and punctuation as on the screen, reverse characters as their plain forms, the
// graphic characters as '.'.
std::string ScreenAsText();
