// zantrix --test: check scripts run side by side in processes of their own, with a verdict line
// each, a summary, the exit status and a JUnit report.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>

#include "common/rom_env.h"
#include "common/run_program.h"
#include "common/temp_dir.h"
#include "host/command_line.h"
#include "host/test_runner.h"

namespace {

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The value of attribute `name` in the first element `element` of `xml`; empty when missing.
std::string Attribute(const std::string& xml, const std::string& element, const std::string& name) {
    std::smatch m;
    const std::regex re("<" + element + "\\b[^>]*\\s" + name + "=\"([^\"]*)\"");
    return std::regex_search(xml, m, re) ? m[1].str() : "";
}

std::string TestCommand(const std::string& roms, const std::string& rest) {
    return "'" ZANTRIX_BINARY "' --roms '" + roms + "' --test " + rest;
}

TEST(TestRunner, EachScriptGetsItsVerdictAndTheReportCountsThem) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    TTempDir dir;
    struct Case {
        const char* file;
        const char* source;
        const char* line; // the start of its result line, before the time
        const char* reason;
        const char* failureType; // in the report; nullptr for a pass
    } cases[] = {
        {"pass.qs", "int main() { RunFrames(2); printf(\"fine\\n\"); return 0; }", "PASS", "", nullptr},
        {"quit.qs", "int main() { printf(\"<wrong & \\\"odd\\\">\\n\"); Quit(3); return 0; }", "FAIL",
         ": exit status 3", "failure"},
        {"result.qs", "int main() { return 5; }", "FAIL", ": exit status 5", "failure"},
        {"hang.qs", "void main() { while (1) { EmulateLine(); } }", "TIMEOUT", ": timed out after 2 s",
         "timeout"},
        {"broken.qs", "int main() { return undefined_name; }", "FAIL", ": exit status 1", "failure"},
        {"sub/fault.qs", "int main() { int z = 0; return 1 / z; }", "FAIL", ": exit status 70", "failure"},
    };
    std::filesystem::create_directory(dir.File("sub"));
    for (const Case& c : cases)
        WriteFile(dir.File(c.file), c.source);
    const std::string junit = dir.File("report.xml");
    TProgramRun run = RunProgram(
        TestCommand(roms, "--test-timeout 2 --junit '" + junit + "' '" + dir.Path().string() + "'"));
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    for (const Case& c : cases) {
        const std::string script = (dir.Path() / c.file).string();
        const std::regex line(std::string("(^|\\n)") + c.line + " +[0-9]+\\.[0-9]{2} s  " +
                              std::regex_replace(script, std::regex("[.^$|()\\[\\]*+?{}\\\\]"), "\\$&") +
                              c.reason + "\\n");
        EXPECT_TRUE(std::regex_search(run.out, line)) << c.file << "\n" << run.out;
    }
    EXPECT_NE(run.out.find("[broken.qs](1) Error: Variable not defined: undefined_name"), std::string::npos)
        << "a failed script's output follows its line\n"
        << run.out;
    EXPECT_EQ(run.out.find("ROM images verified"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\n6 scripts: 1 passed, 4 failed, 1 timed out ("), std::string::npos) << run.out;

    const std::string xml = ReadWholeFile(junit);
    ASSERT_FALSE(xml.empty());
    EXPECT_EQ(Attribute(xml, "testsuites", "tests"), "6");
    EXPECT_EQ(Attribute(xml, "testsuite", "tests"), "6");
    EXPECT_EQ(Attribute(xml, "testsuite", "failures"), "5");
    EXPECT_EQ(Attribute(xml, "testsuite", "errors"), "0");
    for (const Case& c : cases) {
        const std::string script = (dir.Path() / c.file).string();
        const size_t at = xml.find("<testcase classname=\"zantrix\" name=\"" + script + "\"");
        ASSERT_NE(at, std::string::npos) << c.file << "\n" << xml;
        const std::string element = xml.substr(at, xml.find("</testcase>", at) - at);
        if (c.failureType) {
            EXPECT_EQ(Attribute(element, "failure", "type"), c.failureType) << element;
            EXPECT_EQ(": " + Attribute(element, "failure", "message"), c.reason) << element;
        } else {
            EXPECT_EQ(element.find("<failure"), std::string::npos) << element;
            EXPECT_NE(element.find("fine\n</system-out>"), std::string::npos) << element;
        }
    }
    EXPECT_EQ(xml.find("ROM images verified"), std::string::npos) << xml;
    EXPECT_NE(xml.find("&lt;wrong &amp; &quot;odd&quot;&gt;"), std::string::npos) << xml;
}

TEST(TestRunner, AllPassingGivesStatusZeroAndScriptsRunSideBySide) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    TProgramRun example = RunProgram(TestCommand(roms, "'" ZANTRIX_SOURCE_DIR "/examples/checks'"));
    EXPECT_EQ(example.status, 0) << example.out << example.err;
    EXPECT_NE(example.out.find("PASS "), std::string::npos) << example.out;
    EXPECT_NE(example.out.find("multiply_check.qs\n"), std::string::npos) << example.out;
    EXPECT_NE(example.out.find("1 script: 1 passed, 0 failed, 0 timed out"), std::string::npos)
        << example.out;

    // Four scripts of two seconds each, four at a time: about two seconds, not eight.
    TTempDir dir;
    std::string files;
    for (int i = 0; i < 4; ++i) {
        const std::string file = dir.File("wait" + std::to_string(i) + ".qs");
        WriteFile(file,
                  "import int sleep(int s)(\"libc.so.6\", \"sleep\");\nint main() { sleep(2); return 0; }");
        files += " '" + file + "'";
    }
    const auto start = std::chrono::steady_clock::now();
    TProgramRun waits = RunProgram(TestCommand(roms, "--test-jobs 4" + files));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(waits.status, 0) << waits.out << waits.err;
    EXPECT_NE(waits.out.find("4 scripts: 4 passed, 0 failed, 0 timed out"), std::string::npos) << waits.out;
    EXPECT_LT(seconds, 6.0) << waits.out;
}

TEST(TestRunner, QuietLeavesOutTheRomReportOfAHeadlessRun) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    TTempDir dir;
    const std::string script = dir.File("say.qs");
    WriteFile(script, "int main() { printf(\"said\\n\"); return 0; }");
    for (const bool quiet : {false, true}) {
        TProgramRun run =
            RunProgram("'" ZANTRIX_BINARY "' --headless " + std::string(quiet ? "--quiet " : "") +
                       "--roms '" + roms + "' '" + script + "'");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "said\n");
        EXPECT_EQ(run.err.find("ROM images verified") == std::string::npos, quiet) << run.err;
    }
}

TEST(TestRunner, WhatCannotRunIsRefusedBeforeAnyScriptRuns) {
    TTempDir dir;
    std::filesystem::create_directory(dir.File("empty"));
    struct Case {
        std::string arguments, message;
    } cases[] = {
        {"'" + dir.File("missing.qs") + "'", "zantrix: no such file: " + dir.File("missing.qs")},
        {"'" + dir.File("empty") + "'", "zantrix: no .qs script in " + dir.File("empty")},
        {"", "zantrix: --test needs a script or a folder of scripts"},
    };
    for (const Case& c : cases) {
        TProgramRun run = RunProgram("'" ZANTRIX_BINARY "' --test " + c.arguments);
        EXPECT_EQ(run.status, 2) << c.arguments;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "") << c.arguments;
    }
}

TEST(TestRunner, EveryNamedFileIsAScriptAndTheOptionsAreChecked) {
    const char* argv[] = {"zantrix", "--test", "--test-timeout", "5", "--junit", "r.xml", "game.prg", "b.qs"};
    TCommandLine options;
    std::string error;
    ASSERT_TRUE(ParseCommandLine(8, argv, options, error, [](const std::string&) { return true; })) << error;
    EXPECT_TRUE(options.Test);
    EXPECT_EQ(options.TestTimeout, 5);
    EXPECT_EQ(options.JUnitFile, "r.xml");
    EXPECT_EQ(options.ScriptFile, "game.prg");
    EXPECT_EQ(options.ScriptArguments, std::vector<std::string>{"b.qs"});
    for (const char* bad : {"0", "-1", "x"}) {
        const char* args[] = {"zantrix", "--test-timeout", bad};
        TCommandLine o;
        EXPECT_FALSE(ParseCommandLine(3, args, o, error)) << bad;
    }
}

TEST(TestRunner, TheReportIsWellFormedWhateverAScriptPrinted) {
    const std::vector<TTestResult> results = {
        {"a<b>.qs", TTestVerdict::Fail, "exit status 1",
         std::string("ctl\x01 bad\xC3 \xED\xA0\x80 ok\xC3\xA9 \"'&"), 0.5},
    };
    const std::string xml = JUnitReport(results, 0.5);
    EXPECT_NE(xml.find("name=\"a&lt;b&gt;.qs\""), std::string::npos) << xml;
    // Control characters, a cut sequence and an encoded surrogate become U+FFFD; é stays.
    EXPECT_NE(xml.find("ctl\xEF\xBF\xBD bad\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD ok\xC3\xA9 "
                       "&quot;&apos;&amp;</failure>"),
              std::string::npos)
        << xml;
}

} // namespace
