// The real machine on the Commodore ROMs, driven the way a user does: text typed at the BASIC
// prompt through the KERNAL keyboard buffer, the screen read back as text.
#pragma once
#include "common/machine_ptr.h"
#include "common/rom_env.h"
#include "common/screen_text.h"
#include "cpu/cpu.h"
#include "machine/c64_core.h"
#include "machine/key_feed.h"
#include "support/rom_images.h"
#include <memory>
#include <string>
#include <vector>

class TBasicMachine {
  public:
    // Creates the machine on the ROMs in `folder`; Machine is null when that fails.
    explicit TBasicMachine(const std::string& folder) { Machine = MachineOnRoms(folder, Error); }

    // Runs raster lines, stepping the key feed every interval (two frames) as the line tick does.
    void RunLines(int lines) {
        TKeyFeed& feed = Machine->KeyFeed;
        for (int i = 0; i < lines; ++i) {
            Machine->RunLine();
            if (++feed.LineCounter >= feed.Interval) {
                feed.LineCounter = 0;
                KeyFeedStep(*Machine);
            }
        }
    }

    // True once BASIC waits for input with "READY." above the cursor and nothing left to type.
    bool AtPrompt() const {
        const uint8_t* ram = Machine->CPU->Ram;
        int row = ram[0xD6];
        return Machine->KeyFeed.KernalKeys.empty() && ram[0xC6] == 0 && row > 0 &&
               ScreenLine(row - 1) == "READY.";
    }

    // Runs until the prompt shows (or about 20 emulated seconds have passed).
    bool WaitForPrompt() {
        for (int frame = 0; frame < 1000; frame += 5) {
            RunLines(5 * 312);
            if (AtPrompt()) return true;
        }
        return false;
    }

    // Types a line at the prompt and waits for the next prompt.
    bool Type(const std::string& line) {
        Machine->KeyFeed.KernalKeys += line + "\r";
        RunLines(2 * 624);
        return WaitForPrompt();
    }

    // Enters a program line (BASIC shows no prompt after it) and lets it be stored.
    void EnterLine(const std::string& line) {
        Machine->KeyFeed.KernalKeys += line + "\r";
        for (int frame = 0; frame < 1000 && !(Machine->KeyFeed.KernalKeys.empty() && Ram()[0xC6] == 0);
             frame += 2)
            RunLines(624);
        RunLines(4 * 624);
    }

    // One screen row as text, trailing blanks removed; reverse video reads as plain characters,
    // graphics characters as '#'.
    std::string ScreenLine(int row) const { return ScreenRow(Machine->CPU->Ram + 0x0400, row, '#'); }

    std::vector<std::string> Screen() const {
        std::vector<std::string> lines;
        for (int row = 0; row < 25; ++row)
            lines.push_back(ScreenLine(row));
        return lines;
    }

    std::string ScreenText() const { return Join(Screen()); }

    // Clears the screen so the next output starts at the top.
    void ClearScreen() {
        Machine->KeyFeed.KernalKeys += "\x93";
        RunLines(4 * 624);
    }

    uint8_t* Ram() { return Machine->CPU->Ram; }

    TMachinePtr Machine;
    std::string Error;
};
