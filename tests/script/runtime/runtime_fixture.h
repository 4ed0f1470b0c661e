// Fixture for the run-time tests: strings made from text, constants laid out as literals in code,
// and a check that every test gives back the string blocks it made.
#pragma once
#include "script/runtime/script_strings.h"
#include "support/low_memory.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

class RuntimeTest : public ::testing::Test {
  protected:
    void SetUp() override { LiveAtStart = LiveStringBlocks(); }
    void TearDown() override {
        for (void* p : Constants)
            LowFree(p);
        EXPECT_EQ(LiveStringBlocks(), LiveAtStart) << "string blocks leaked or freed twice";
    }

    // A new block (count 1) holding the text; 0 for "".
    static uint32_t Str(const std::string& text) { return StringFromText(text); }

    // A constant as generated code lays out a literal: length, -1, length, characters, zero byte.
    uint32_t Constant(const std::string& text) {
        auto* p = static_cast<uint8_t*>(LowAlloc(text.size() + 13));
        int32_t words[3] = {int32_t(text.size()), -1, int32_t(text.size())};
        std::memcpy(p, words, sizeof words);
        std::memcpy(p + 12, text.data(), text.size());
        Constants.push_back(p);
        return uint32_t(reinterpret_cast<uintptr_t>(p + 12));
    }

    // The text of an owned result, which is then released.
    static std::string Take(uint32_t s) {
        std::string text = StringText(s);
        RTL_STRING_DECREASE(s);
        return text;
    }

    // A 4-byte cell in low memory standing for a script's string variable.
    uint32_t* Variable(uint32_t value) {
        auto* cell = static_cast<uint32_t*>(LowAlloc(4));
        *cell = value;
        Constants.push_back(cell);
        return cell;
    }
    static uint32_t AddressOf(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }

  private:
    int64_t LiveAtStart = 0;
    std::vector<void*> Constants;
};
