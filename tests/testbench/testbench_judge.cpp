#include "testbench/testbench_judge.h"

#include "common/rgb_image.h"
#include "video/vic.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

// The palette of the references (the field's customary "pepto" measurement of a PAL VIC-II).
constexpr uint32_t kReferencePalette[16] = {
    0x000000, 0xFFFFFF, 0x68372B, 0x70A4B2, 0x6F3D86, 0x588D43, 0x352879, 0xB8C76F,
    0x6F4F25, 0x433900, 0x9A6759, 0x444444, 0x6C6C6C, 0x9AD284, 0x6C5EB5, 0x959595,
};

int8_t ColorIndex(uint32_t rgb) {
    for (int i = 0; i < 16; ++i) {
        const uint8_t* p = TVIC::Palette[i];
        if (rgb == Rgb(p[0], p[1], p[2])) return int8_t(i);
    }
    for (int i = 0; i < 16; ++i)
        if (rgb == kReferencePalette[i]) return int8_t(i);
    return -1;
}

} // namespace

std::vector<TBenchProgram> ReadBenchTable(const std::string& path) {
    std::vector<TBenchProgram> rows;
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line)) return rows; // the column names
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        TBenchProgram p;
        std::string kind, limit;
        if (!std::getline(fields, p.Program, '\t') || !std::getline(fields, kind, '\t') ||
            !std::getline(fields, limit, '\t') || !std::getline(fields, p.Options, '\t') ||
            !std::getline(fields, p.Reference, '\t'))
            continue;
        if (!p.Reference.empty() && p.Reference.back() == '\r') p.Reference.pop_back();
        p.Screenshot = kind == "screenshot";
        p.CycleLimit = std::stoll(limit);
        rows.push_back(p);
    }
    return rows;
}

std::string MachineOptions(const std::string& options, const std::string& reference) {
    const bool oldCIA = options.find("cia-old") != std::string::npos;
    const bool newCIA = options.find("cia-new") != std::string::npos;
    std::string args;
    if (oldCIA != newCIA) args += newCIA ? " --cia-model 6526a" : " --cia-model 6526";
    if (options.find("sid-new") != std::string::npos) args += " --sid-model 8580";
    const std::string picture8565 = "-8565.png";
    if (reference.size() >= picture8565.size() &&
        reference.compare(reference.size() - picture8565.size(), picture8565.size(), picture8565) == 0)
        args += " --vicii-model 8565";
    return args;
}

bool ReadIndexImage(const std::string& path, TIndexImage& image) {
    TRgbImage rgb;
    if (!ReadPng(path, rgb)) return false;
    image.Width = rgb.Width;
    image.Height = rgb.Height;
    image.Pixels.resize(size_t(rgb.Width) * rgb.Height);
    for (int y = 0; y < rgb.Height; ++y)
        for (int x = 0; x < rgb.Width; ++x)
            image.Pixels[size_t(y) * rgb.Width + x] = ColorIndex(rgb.At(x, y));
    return true;
}

void TextOrigin(int width, int height, int& x, int& y) {
    // A full-border PAL picture (ours: 384 x 272) has the text at (32, 35); a picture with other
    // borders is taken to be cut (or widened) evenly on both sides, down to the bare 320 x 200 window.
    x = std::max(0, 32 - (TVIC::kFrameWidth - width) / 2);
    y = std::max(0, 35 - (TVIC::kFrameHeight - height) / 2);
}

int64_t CountDifferences(const TIndexImage& ours, const TIndexImage& reference) {
    int ox, oy, rx, ry;
    TextOrigin(ours.Width, ours.Height, ox, oy);
    TextOrigin(reference.Width, reference.Height, rx, ry);
    int64_t differences = 0, compared = 0;
    for (int y = 0; y < ours.Height; ++y) {
        const int refY = y - oy + ry;
        if (refY < 0 || refY >= reference.Height) continue;
        for (int x = 0; x < ours.Width; ++x) {
            const int refX = x - ox + rx;
            if (refX < 0 || refX >= reference.Width) continue;
            ++compared;
            const int8_t a = ours.Pixels[size_t(y) * ours.Width + x];
            const int8_t b = reference.Pixels[size_t(refY) * reference.Width + refX];
            if (a != b || a < 0) ++differences;
        }
    }
    return compared ? differences : -1;
}

std::vector<std::string> ReadPassList(const std::string& path) {
    std::vector<std::string> programs;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (!line.empty() && line[0] != '#') programs.push_back(line);
    }
    return programs;
}
