// The automatic mode switches to the true drive when a program works the bus's lines itself, in
// time for the drive to answer the program's next instruction; writes that only change the video
// bank or release CLK leave the high-level drive in place.
#include "drive/loader_fixture.h"

namespace {

// Pulls ATN, reads the lines at once ($C100), holds ATN a moment, releases it and waits until DATA
// is let go again, as a live drive does when ATN ends ($C101: the last read).
const char* kAtnProbe = R"(
        * = $c000
        lda $dd00
        ora #$08
        sta $dd00
        lda $dd00
        sta $c100
        ldx #0
-       dex
        bne -
        lda $dd00
        and #$f7
        sta $dd00
        ldy #0
        ldx #0
-       lda $dd00
        bmi +
        dex
        bne -
        dey
        bne -
+       sta $c101
        rts
)";

// Video bank changes as programs write them: constants that release CLK and take it again.
const char* kBankSwitch = R"(
        * = $c000
        lda #$03
        sta $dd00
        lda #$00
        sta $dd00
        lda #$97
        sta $dd00
        lda #$3f
        sta $dd02
        rts
)";

TEST_F(LoaderTest, AutomaticModeSwitchesOnDirectBusAccess) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    ZANTRIX_TOOL_OR_SKIP("64tass");
    const Bytes file = Pattern(100, 0x10); // loads to $1710
    const std::string image = MakeImage({{"file", file}});
    struct Case {
        const char* name;
        const char* source;
        bool switches;
    } cases[] = {{"ATN pulled", kAtnProbe, true}, {"video bank", kBankSwitch, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes code = Assemble("probe", c.source);
        ASSERT_FALSE(code.empty());
        auto basic = Boot(roms, 2, image);
        ASSERT_TRUE(basic);
        std::copy(code.begin(), code.end(), basic->Ram() + 0xC000);
        ASSERT_TRUE(basic->Type("SYS49152")) << basic->ScreenText();
        ASSERT_EQ(basic->Machine->TrueDrive != nullptr, c.switches);
        if (!c.switches) continue;
        EXPECT_EQ(basic->Ram()[0xC100] & 0x80, 0) << "the drive holds DATA while ATN is low";
        EXPECT_EQ(basic->Ram()[0xC101] & 0x80, 0x80) << "and lets it go after ATN";
        // The true drive serves the KERNAL from then on.
        ASSERT_TRUE(basic->Type("LOAD\"FILE\",8,1")) << basic->ScreenText();
        EXPECT_EQ(Bytes(basic->Ram() + 0x1710, basic->Ram() + 0x1710 + 98),
                  Bytes(file.begin() + 2, file.end()));
    }
}

} // namespace
