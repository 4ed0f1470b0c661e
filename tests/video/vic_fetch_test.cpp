// A bad-line condition created inside a line (DMA delay): the display state begins in mid-line, the
// first three character pointers read $FF, and the row counter and VCBASE make every following
// character row start that many columns later in the matrix.
#include "video/vic_fixture.h"

namespace {

using Colors = std::vector<int>;

TEST_F(VicTest, ABadLineConditionInMidLineDelaysTheFetch) {
    StandardScreen(); // YSCROLL 3: bad lines 51, 59, 67, ...
    Write(0x21, 6);
    for (auto& byte : charset)
        byte = 0xFF; // every character solid: a column shows its colour
    for (uint32_t i = 0; i < 1000; ++i) {
        ram[0x0400 + i] = 1;
        vic.WriteColorRAM(i, uint8_t(i % 16));
    }
    ram[0x3FFF] = 0; // the idle byte
    StepFrames(1);
    StepTo(58);
    Write(0x11, 0x1C); // YSCROLL 4: line 59 starts without the condition
    StepTo(59);
    vic.WriteRegisterAt(0x11, 0x1B, 19); // YSCROLL 3 again in cycle 20
    StepTo(60);

    // Line 59: idle state up to column 5, where the display state begins with VMLI 0 (the buffer
    // of row 1 still there), then three $FF pointers, then the matrix from VC 40 + 4 on.
    const auto column = [&](int line, int k) { return int(Row(line)[32 + 8 * k]); };
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(column(59, k), 6) << "column " << k;
    EXPECT_EQ(column(59, 5), 0) << "the old buffer's first cell";
    for (int k = 6; k < 9; ++k)
        EXPECT_EQ(column(59, k), 15) << "column " << k;
    for (int k = 9; k < 40; ++k)
        EXPECT_EQ(column(59, k), (40 + k - 5) % 16) << "column " << k;

    // The next row starts at VC 75 instead of 80: shifted right by five columns.
    StepTo(68);
    for (int k = 0; k < 40; ++k)
        EXPECT_EQ(column(67, k), (75 + k) % 16) << "column " << k;
}

} // namespace
