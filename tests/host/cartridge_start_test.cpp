// `zantrix game.crt`, --autostart and --cartridge put a cartridge into the port and start the
// machine with it; a cartridge of a type not emulated is refused with its type number.
#include <gtest/gtest.h>

#include "common/crt_builder.h"
#include "common/rom_env.h"
#include "common/run_program.h"
#include "common/temp_dir.h"

namespace {

TEST(CartridgeStart, CommandLineAttachesAndRefuses) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    TTempDir dir;
    // The debug cartridge's register ends the run with the status the cartridge's code writes.
    const std::string code =
        AssembleBlock(".START $8000\n.CODE\n DW cold\n DW cold\n DB $C3,$C2,$CD,$38,$30\n"
                      "cold: LDA #33\n STA $D7FF\nloop: JMP loop\n",
                      0x2000);
    const std::string game = dir.Write("game.crt", MakeCrt(0, 0, 1, {{0, 0x8000, code}}));
    const std::string other = dir.Write("expert.crt", MakeCrt(6, 0, 1, {{0, 0x8000, code}}));
    const std::string base = "timeout 60 " + std::string(ZANTRIX_BINARY) + " --headless --roms '" + roms +
                             "' --debugcart --limitcycles 20000000 ";
    const struct {
        std::string arguments;
        int status;
        const char* message;
    } cases[] = {
        {"'" + game + "'", 33, ""},
        {"--autostart '" + game + "'", 33, ""},
        {"--cartridge '" + game + "'", 33, ""},
        {"--cartridge '" + other + "'", 1,
         "zantrix: expert.crt is a cartridge of hardware type 6 (Expert Cartridge), which this C64 does "
         "not emulate\n"},
        {"--cartridge '" + dir.Write("x.prg", std::string("\x01\x08\x00\x60", 4)) + "'", 1,
         "x.prg is no CRT cartridge image"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const TProgramRun run = RunProgram(base + c.arguments);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }

    // The natives: attached, the cartridge ends the run with its status; taken out again before
    // the debug cartridge is on, the script's own write to $D7FF (55295) ends it.
    const std::string attach = dir.Write("attach.qs", "void main(){SetDebugCart(1);AttachCartridge(\"" +
                                                          game + "\");RunFrames(200);}");
    const std::string detach = dir.Write(
        "detach.qs", "void main(){AttachCartridge(\"" + other + "\");AttachCartridge(\"" + game +
                         "\");SaveCartridge(\"" + dir.File("saved.crt") +
                         "\");DetachCartridge();SetDebugCart(1);RunFrames(200);Poke(55295,7);RunFrames(1);}");
    const std::string script =
        "timeout 60 " + std::string(ZANTRIX_BINARY) + " --headless --roms '" + roms + "' '";
    TProgramRun run = RunProgram(script + attach + "'");
    EXPECT_EQ(run.status, 33) << run.err;
    run = RunProgram(script + detach + "'");
    EXPECT_EQ(run.status, 7) << run.err;
    EXPECT_NE(run.err.find("expert.crt is a cartridge of hardware type 6"), std::string::npos) << run.err;
    EXPECT_EQ(ReadWholeFile(dir.File("saved.crt")), ReadWholeFile(game)) << "saved as it was read";

    // FreezeCartridge(): an Action Replay whose program loops in ROML; the freeze enters bank 0's
    // code at $F000 in the ultimax mode, which ends the run.
    const std::string freezer =
        AssembleBlock(".START $8000\n.CODE\n DW cold\n DW cold\n DB $C3,$C2,$CD,$38,$30\ncold: JMP cold\n",
                      0x1000) +
        AssembleBlock(".START $F000\n.CODE\n LDA #44\n STA $D7FF\nloop: JMP loop\n", 0xFFA) +
        std::string("\x00\xF0\x00\x00\x00\x00", 6);
    const std::string ar = dir.Write("ar.crt", MakeCrt(1, 0, 1, {{0, 0x8000, freezer}}));
    const std::string freeze = dir.Write("freeze.qs", "void main(){SetDebugCart(1);AttachCartridge(\"" + ar +
                                                          "\");RunFrames(20);if(FreezeCartridge()==1){"
                                                          "RunFrames(20);}}");
    run = RunProgram(script + freeze + "'");
    EXPECT_EQ(run.status, 44) << run.err;
}

} // namespace
