// Tests that lean on programs outside the repository: peer assemblers and compilers (64tass, ca65,
// tcc, cpp, mcpp ...), image makers (cc1541) and the private X server of the window tests.
// Without such a program a test skips; with ZANTRIX_REQUIRE_TOOLS=1 (CI) it fails instead, so a
// missing package cannot turn a run green by skipping.
#pragma once
#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>

inline bool ToolsRequired() {
    const char* required = std::getenv("ZANTRIX_REQUIRE_TOOLS");
    return required && std::string(required) == "1";
}

// Whether `program` is an executable file in a folder of PATH (or, with a slash, that file itself).
inline bool HaveTool(const std::string& program) {
    if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/local/bin:/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':'))
        if (access(((folder.empty() ? "." : folder) + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

// Skips the current test because `why` (a stream expression) keeps it from running, or fails it
// when every peer tool is required. Use in the test body or in SetUp.
#define ZANTRIX_SKIP_OR_FAIL(why)                                                                            \
    do {                                                                                                     \
        if (ToolsRequired()) FAIL() << why << " (ZANTRIX_REQUIRE_TOOLS=1)";                                  \
        GTEST_SKIP() << why;                                                                                 \
    } while (0)

// Skips or fails the current test unless `program` is installed.
#define ZANTRIX_TOOL_OR_SKIP(program)                                                                        \
    do {                                                                                                     \
        if (!HaveTool(program)) ZANTRIX_SKIP_OR_FAIL((program) << " is not installed (scripts/setup.sh)");   \
    } while (0)
