// A VIC-II on its own: 64 KB of RAM and a 4 KB character set made up by the test.
#pragma once
#include "video/vic.h"
#include <gtest/gtest.h>
#include <vector>

class VicTest : public ::testing::Test {
  protected:
    std::vector<uint8_t> ram = std::vector<uint8_t>(65536);
    std::vector<uint8_t> charset = std::vector<uint8_t>(4096);
    TVIC vic;

    void SetUp() override {
        vic.Connect(ram.data(), charset.data());
        vic.Reset();
    }
    void Write(uint32_t reg, uint8_t value) { vic.WriteRegister(reg, value); }
    // 25 rows, display on, YSCROLL 3; 40 columns; matrix $0400, characters at $1000 (the charset).
    void StandardScreen() {
        Write(0x11, 0x1B);
        Write(0x16, 0x08);
        Write(0x18, 0x14);
    }
    // Steps until the chip next enters `line`; returns the cycles granted for it.
    int32_t StepTo(int line) {
        int32_t cycles;
        do
            cycles = vic.StepLine().Cycles;
        while (vic.RasterLine != line);
        return cycles;
    }
    // Runs through `frames` frame ends; leaves the chip on line 0. Returns the frame ends the line
    // steps reported.
    int StepFrames(int frames) {
        int ended = 0;
        for (int i = 0; i < frames; ++i) {
            while (vic.RasterLine != TVIC::kLinesPerFrame - 1)
                ended += vic.StepLine().FrameEnded;
            ended += vic.StepLine().FrameEnded;
        }
        return ended;
    }
    const uint8_t* Row(int line) const {
        return vic.FrameBuffer + (line - TVIC::kFirstDrawnLine) * TVIC::kFrameWidth;
    }
    std::vector<int> Pixels(int line, int column, int count) const {
        return std::vector<int>(Row(line) + column, Row(line) + column + count);
    }
};
