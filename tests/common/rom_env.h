// Test access to the Commodore ROM images, which live outside the repository.
// ZANTRIX_ROMS names their folder; without it a test skips, unless ZANTRIX_REQUIRE_ROMS=1.
#pragma once
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

inline std::string RomFolderFromEnvironment() {
    const char* dir = std::getenv("ZANTRIX_ROMS");
    return dir ? std::string(dir) : std::string();
}

inline bool RomsRequired() {
    const char* req = std::getenv("ZANTRIX_REQUIRE_ROMS");
    return req && std::string(req) == "1";
}

// Declares `std::string var` holding the ROM folder, or skips/fails the current test.
#define ZANTRIX_ROM_FOLDER_OR_SKIP(var)                                                         \
    std::string var = RomFolderFromEnvironment();                                               \
    if (var.empty()) {                                                                          \
        if (RomsRequired()) FAIL() << "ZANTRIX_REQUIRE_ROMS=1 but ZANTRIX_ROMS is not set";     \
        GTEST_SKIP() << "ZANTRIX_ROMS is not set: the Commodore ROM images are needed";         \
    }
