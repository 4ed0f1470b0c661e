// Runs the outside collection of C64 hardware test programs headless, one zantrix process per
// program (`zantrix --headless --debugcart --limitcycles N PRG`), several at a time, and judges each
// as the collection's README says. Prints the count passed per folder; fails when a program of
// expected_passes.txt no longer passes. The programs that pass are also written to
// testbench-FOLDER.passes in the working folder, to grow the list from.
//
// Skips without the collection (../shared/testbench beside the checkout) or the ROM images, unless
// ZANTRIX_REQUIRE_ROMS=1. ZANTRIX_TESTBENCH_JOBS sets the processes per folder;
// ZANTRIX_TESTBENCH_VERBOSE=1 prints why each failing program failed.
#include "common/rom_env.h"
#include "common/run_program.h"
#include "common/temp_dir.h"
#include "testbench/testbench_judge.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace {

const std::string kBenchFolder = std::string(ZANTRIX_SOURCE_DIR) + "/../shared/testbench";
const std::string kPassList = std::string(ZANTRIX_SOURCE_DIR) + "/tests/testbench/expected_passes.txt";

struct TVerdict {
    bool Passed = false;
    std::string Why; // for a failure: the exit status or the differing pixels
};

TVerdict RunAndJudge(const TBenchProgram& p, const std::string& roms, const TTempDir& scratch,
                     size_t number) {
    const std::string shot = scratch.File("shot" + std::to_string(number) + ".png");
    const std::string command = "timeout 900 " + std::string(ZANTRIX_BINARY) + " --headless --roms '" + roms +
                                "' --debugcart --limitcycles " + std::to_string(p.CycleLimit) +
                                MachineOptions(p.Options, p.Reference) + " '" + kBenchFolder + "/" +
                                p.Program + "'" +
                                (p.Screenshot ? " --screenshot '" + shot + "'" : std::string());
    const TProgramRun run = RunProgram(command);
    TVerdict v;
    if (!p.Screenshot) {
        v.Passed = run.status == 0;
        v.Why = "exit status " + std::to_string(run.status);
        return v;
    }
    // A screenshot program ends by the cartridge or just stops: the picture tells.
    TIndexImage ours, reference;
    if (!ReadIndexImage(shot, ours))
        return {false, "no screenshot (exit status " + std::to_string(run.status) + ")"};
    if (!ReadIndexImage(kBenchFolder + "/" + p.Reference, reference)) return {false, "reference unreadable"};
    const int64_t differences = CountDifferences(ours, reference);
    v.Passed = differences == 0;
    v.Why = std::to_string(differences) + " pixels differ";
    return v;
}

int Jobs() {
    if (const char* jobs = std::getenv("ZANTRIX_TESTBENCH_JOBS")) return std::max(1, std::atoi(jobs));
    return int(std::clamp(std::thread::hardware_concurrency() / 4, 2u, 6u));
}

class Testbench : public testing::TestWithParam<const char*> {};

TEST_P(Testbench, ProgramsThatPassedStillPass) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    if (!std::filesystem::exists(kBenchFolder + "/tests.tsv")) {
        if (RomsRequired()) FAIL() << "ZANTRIX_REQUIRE_ROMS=1 but " << kBenchFolder << " is missing";
        GTEST_SKIP() << kBenchFolder << " is missing";
    }
    const std::string folder = GetParam();
    std::vector<TBenchProgram> programs;
    for (const TBenchProgram& p : ReadBenchTable(kBenchFolder + "/tests.tsv"))
        if (p.Folder() == folder) programs.push_back(p);
    ASSERT_FALSE(programs.empty());
    const std::vector<std::string> listed = ReadPassList(kPassList);
    const std::set<std::string> expected(listed.begin(), listed.end());

    TTempDir scratch("testbench");
    std::vector<TVerdict> verdicts(programs.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (int j = 0; j < Jobs(); ++j)
        workers.emplace_back([&] {
            for (size_t i; (i = next++) < programs.size();)
                verdicts[i] = RunAndJudge(programs[i], roms, scratch, i);
        });
    for (std::thread& w : workers)
        w.join();

    size_t passed = 0;
    std::ofstream passes("testbench-" + folder + ".passes");
    for (size_t i = 0; i < programs.size(); ++i) {
        const std::string& name = programs[i].Program;
        if (verdicts[i].Passed) {
            ++passed;
            passes << name << "\n";
            if (!expected.count(name)) std::printf("newly passing: %s\n", name.c_str());
        } else {
            EXPECT_FALSE(expected.count(name)) << name << " passed before and fails now: " << verdicts[i].Why;
            if (std::getenv("ZANTRIX_TESTBENCH_VERBOSE"))
                std::printf("fails: %s: %s\n", name.c_str(), verdicts[i].Why.c_str());
        }
    }
    std::printf("testbench %s: %zu of %zu passed\n", folder.c_str(), passed, programs.size());
}

INSTANTIATE_TEST_SUITE_P(Folders, Testbench, testing::Values("CIA", "VICII", "interrupts"),
                         [](const testing::TestParamInfo<const char*>& folder) {
                             return std::string(folder.param);
                         });

// The judge itself: colour indices from both palettes, and pictures of other sizes aligned on the
// first text character.
TEST(TestbenchJudge, AlignsPicturesOfOtherSizesOnTheFirstCharacter) {
    TIndexImage ours{384, 272, std::vector<int8_t>(384 * 272, 14)};
    TIndexImage reference{320, 200, std::vector<int8_t>(320 * 200, 14)};
    ours.Pixels[35 * 384 + 32] = 1; // the first character's top-left pixel
    reference.Pixels[0] = 1;
    EXPECT_EQ(CountDifferences(ours, reference), 0);
    reference.Pixels[1] = 2;
    EXPECT_EQ(CountDifferences(ours, reference), 1);
    // The border outside a smaller reference is not compared.
    ours.Pixels[0] = 5;
    EXPECT_EQ(CountDifferences(ours, reference), 1);
}

TEST(TestbenchJudge, MachineOptionsFollowTheNamedChips) {
    const struct {
        const char* options;
        const char* reference;
        const char* args;
    } cases[] = {
        {"-", "", ""},
        {"vicii-pal", "VICII/a/references/a.prg.png", ""},
        {"cia-old,vicii-pal", "", " --cia-model 6526"},
        {"cia-new", "", " --cia-model 6526a"},
        {"cia-new,cia-old,vicii-pal", "", ""}, // for either chip
        {"sid-new", "", " --sid-model 8580"},
        {"vicii-pal", "VICII/a/references/a.prg-8565.png", " --vicii-model 8565"},
        {"vicii-pal", "VICII/a/references/a-8565.prg.png", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MachineOptions(c.options, c.reference), c.args) << c.options << " " << c.reference;
}

} // namespace
