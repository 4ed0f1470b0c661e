// The program with --monitor, driven through a pipe: the machine starts stopped, commands run one
// line each, and the end of the input runs the machine on to the end of the run.
#include <gtest/gtest.h>

#include <string>

#include "common/rom_env.h"
#include "common/run_program.h"

TEST(TextMonitorProgram, CommandsThroughAPipe) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    // Stop in the KERNAL's keyboard wait (reached once BASIC is up), look around, run on.
    const std::string commands =
        "r\\nm a000 a00b\\nbreak e5cd\\nx\\nd e5cd e5cf\\nz\\nr a = 7f\\ndel\\nscreen\\n";
    const std::string out =
        CommandOutput("printf '" + commands + "' | timeout 60 " + std::string(ZANTRIX_BINARY) +
                      " --headless --roms '" + roms + "' --monitor --frames 300 2>/dev/null");
    const char* expected[] = {
        ".FCE2  A2 FF     LDX #$FF\n",                        // the reset entry, on start
        ".;FCE2 00 00 00 FF",                                 // r
        ">C:A000  94 E3 7B E3  43 42 4D 42  41 53 49 43  ",   // m: BASIC's vectors and CBMBASIC
        "BREAK: 1  C:$E5CD\n",                                // break
        "#1 (Stop on exec E5CD)\n.E5CD  A5 C6     LDA $C6\n", // x, then the stop
        ".E5CF  85 CC     STA $CC\n",                         // d, z
        ".;E5CF 7F",                                          // r a = 7f
        "READY.\n",                                           // screen
    };
    size_t at = 0;
    for (const char* text : expected) {
        SCOPED_TRACE(text);
        const size_t found = out.find(text, at);
        ASSERT_NE(found, std::string::npos) << out;
        at = found;
    }
}
