// The outside collection of C64 hardware test programs (../shared/testbench beside the checkout):
// its table, the command line that runs one program headless, and the verdicts.
//
// A program reports through the debug cartridge ($D7FF: 0 passed) or, for a screenshot program, by
// the picture it leaves: that frame must equal the reference pixel for pixel once both are mapped to
// the 16 colour indices and aligned on the first text character.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct TBenchProgram {
    std::string Program; // path below the collection's folder
    bool Screenshot = false;
    int64_t CycleLimit = 0;
    std::string Options;   // "cia-old,vicii-pal", "-"
    std::string Reference; // PNG below the collection's folder, for screenshot programs
    std::string Folder() const { return Program.substr(0, Program.find('/')); }
};

// The rows of tests.tsv (its first line names the columns); empty when it cannot be read.
std::vector<TBenchProgram> ReadBenchTable(const std::string& path);

// The zantrix arguments for the machine a program is for: the CIA model it names (a program for
// both, or for neither, runs on the default), the SID it names, and the 8565 VIC-II for a
// reference picture taken on one (its name ends in "-8565.png").
std::string MachineOptions(const std::string& options, const std::string& reference = "");

// A picture as colour indices 0-15 (-1 for a colour of neither palette).
struct TIndexImage {
    int Width = 0, Height = 0;
    std::vector<int8_t> Pixels;
};
// Reads a PNG written by zantrix or a reference (the field's usual palette) as colour indices.
bool ReadIndexImage(const std::string& path, TIndexImage& image);

// Where the first text character's top-left pixel lies in a picture of this size.
void TextOrigin(int width, int height, int& x, int& y);

// The pixels that differ where the two pictures overlap, aligned on their first text character;
// -1 when they do not overlap.
int64_t CountDifferences(const TIndexImage& ours, const TIndexImage& reference);

// The program paths of a pass list (one per line; blank lines and lines starting with '#' skipped).
std::vector<std::string> ReadPassList(const std::string& path);
