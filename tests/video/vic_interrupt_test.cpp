#include "vic_fixture.h"

namespace {

TEST_F(VicTest, RasterInterruptFiresWhenTheLineIsEntered) {
    Write(0x1A, 0x01);
    Write(0x12, 100);
    StepTo(99);
    EXPECT_EQ(vic.InterruptRequest, 0);
    vic.StepLine(); // enters line 100: the request is there before the processor runs the line
    EXPECT_EQ(vic.RasterLine, 100);
    EXPECT_EQ(vic.InterruptRequest, 1);
    EXPECT_EQ(vic.ReadRegister(0x19), 0xF1);
}

TEST_F(VicTest, RasterSourceLatchesWithoutRequestWhenDisabled) {
    Write(0x12, 20);
    StepTo(20);
    EXPECT_EQ(vic.InterruptRequest, 0);
    EXPECT_EQ(vic.ReadRegister(0x19), 0x71);
    Write(0x1A, 0x01); // enabling a latched source requests at once
    EXPECT_EQ(vic.InterruptRequest, 1);
    EXPECT_EQ(vic.ReadRegister(0x19), 0xF1);
    Write(0x1A, 0x00);
    EXPECT_EQ(vic.InterruptRequest, 0);
    EXPECT_EQ(vic.ReadRegister(0x19), 0x71);
}

TEST_F(VicTest, CompareBitEightComesFromControlOne) {
    Write(0x1A, 0x01);
    Write(0x12, 300 & 0xFF);
    Write(0x11, 0x80 | 0x1B);
    StepTo(44);
    EXPECT_EQ(vic.InterruptRequest, 0) << "line 44 has the same low byte but not bit 8";
    StepTo(299);
    EXPECT_EQ(vic.InterruptRequest, 0);
    vic.StepLine();
    EXPECT_EQ(vic.InterruptRequest, 1);
}

TEST_F(VicTest, WritingTheCurrentLineAsCompareValueFiresAtOnce) {
    Write(0x1A, 0x01);
    StepTo(70);
    Write(0x12, 70);
    EXPECT_EQ(vic.InterruptRequest, 1);
    Write(0x19, 0x01);
    EXPECT_EQ(vic.InterruptRequest, 0);
    Write(0x12, 70); // already the compare value: no new interrupt
    EXPECT_EQ(vic.InterruptRequest, 0);
    EXPECT_EQ(vic.ReadRegister(0x19), 0x70);
    // Via $D011: bit 7 set makes the compare value 326, cleared again 70 -> fires.
    Write(0x11, 0x80);
    Write(0x11, 0x00);
    EXPECT_EQ(vic.InterruptRequest, 1);
}

TEST_F(VicTest, AcknowledgeKeepsBitSevenForOtherEnabledSources) {
    Write(0x1A, 0x09);
    Write(0x12, 10);
    StepTo(10);
    EXPECT_EQ(vic.ReadRegister(0x19), 0xF1);
    Write(0x19, 0x01);
    EXPECT_EQ(vic.ReadRegister(0x19), 0x70);
    EXPECT_EQ(vic.InterruptRequest, 0);

    vic.TriggerLightPen(); // a second enabled source, still latched at the next raster interrupt
    StepTo(10);
    EXPECT_EQ(vic.ReadRegister(0x19), 0xF9);
    Write(0x19, 0x01);
    EXPECT_EQ(vic.ReadRegister(0x19), 0xF8);
    EXPECT_EQ(vic.InterruptRequest, 0) << "a withdrawn request waits for a new source";
    Write(0x19, 0x0F);
    EXPECT_EQ(vic.ReadRegister(0x19), 0x70);
}

TEST_F(VicTest, LightPenLatchesOncePerFrame) {
    Write(0x1A, 0x08);
    StepTo(123);
    Write(0x19, 0x0F); // drop the raster source latched at line 0
    vic.TriggerLightPen();
    EXPECT_EQ(vic.ReadRegister(0x13), 0);
    EXPECT_EQ(vic.ReadRegister(0x14), 123);
    EXPECT_EQ(vic.InterruptRequest, 1);
    EXPECT_EQ(vic.ReadRegister(0x19), 0xF8);
    Write(0x19, 0x08);
    StepTo(200);
    vic.TriggerLightPen();
    EXPECT_EQ(vic.ReadRegister(0x14), 123);
    EXPECT_EQ(vic.InterruptRequest, 0);
    StepTo(24); // next frame
    vic.TriggerLightPen();
    EXPECT_EQ(vic.ReadRegister(0x14), 24);
    EXPECT_EQ(vic.InterruptRequest, 1);
}

} // namespace
