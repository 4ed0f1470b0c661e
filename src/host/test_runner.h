// The test runner: `zantrix --test SCRIPT-OR-FOLDER...` runs check scripts side by side, each in a
// process of its own (this program again, headless, with the one script), so no two machines share
// anything. A script passes when its run ends with status 0 (`Quit(0)`, or `main` returning 0); a
// run still going after the time limit is killed and counts as timed out. Each script's standard
// output and error are collected through a pipe (the first kTestOutputLimit bytes are kept).
//
// One line per script as it ends ("PASS  name  (1.20 s)"), the output of those that did not pass,
// then a summary; optionally a JUnit XML report of the same. The status is 0 only when all passed.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

constexpr size_t kTestOutputLimit = 64 * 1024;

enum class TTestVerdict { Pass, Fail, Timeout };

struct TTestResult {
    std::string Script;
    TTestVerdict Verdict = TTestVerdict::Fail;
    std::string Reason; // for a failure: "exit status 1", "killed by signal 11", "timed out after 60 s"
    std::string Output; // standard output and error, interleaved as written
    double Seconds = 0;
};

struct TTestRunSettings {
    std::vector<std::string> Paths;        // script files, and folders whose *.qs files are run
    std::string Program;                   // the zantrix binary each script runs in
    std::vector<std::string> ChildOptions; // options given to each run before the script
    int TimeoutSeconds = 60;
    int Jobs = 0; // scripts at once; 0: one per processor core
    std::string JUnitFile;
};

// The scripts the paths name, in order: a folder gives its *.qs files (also in subfolders), sorted.
// False with a message when a path does not exist or a folder holds no script.
bool CollectTestScripts(const std::vector<std::string>& paths, std::vector<std::string>& scripts,
                        std::string& error);

// The JUnit XML report of a run, as CI systems read it: one testsuite, one testcase per script.
std::string JUnitReport(const std::vector<TTestResult>& results, double seconds);

// Runs the scripts and reports on `out`; the exit status of the whole run (0 all passed, 1 some did
// not, 2 no script to run or the report not written).
int RunTestScripts(const TTestRunSettings& settings, FILE* out);
