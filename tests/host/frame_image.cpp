#include "frame_image.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <png.h>
#include <sstream>

bool ReadPng(const std::string& path, TRgbImage& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    png.format = PNG_FORMAT_RGB;
    image.Width = int(png.width);
    image.Height = int(png.height);
    image.Pixels.assign(PNG_IMAGE_SIZE(png), 0);
    bool ok = png_image_finish_read(&png, nullptr, image.Pixels.data(), 0, nullptr) != 0;
    png_image_free(&png);
    return ok;
}

bool ReadPpm(const std::string& data, TRgbImage& image) {
    std::istringstream in(data);
    std::string magic;
    int maxValue = 0;
    in >> magic >> image.Width >> image.Height >> maxValue;
    if (magic != "P6" || maxValue != 255 || image.Width <= 0 || image.Height <= 0) return false;
    in.get();
    image.Pixels.resize(size_t(image.Width) * image.Height * 3);
    in.read(reinterpret_cast<char*>(image.Pixels.data()), std::streamsize(image.Pixels.size()));
    return size_t(in.gcount()) == image.Pixels.size();
}

namespace {

char ScreenCodeChar(int code) {
    code &= 0x7F;
    if (code == 0) return '@';
    if (code <= 26) return char('A' + code - 1);
    if (code >= 32 && code < 64) return char(code);
    if (code == 27) return '[';
    if (code == 29) return ']';
    return '?';
}

} // namespace

std::vector<std::string> ScreenText(const TRgbImage& image, int left, int top, const uint8_t* characters) {
    // The background colour is taken from the bottom text line, which is blank on the screens looked at.
    std::vector<std::string> lines;
    uint32_t background = image.At(left + 32 + 4, top + 35 + 8 * 24 + 7);
    for (int row = 0; row < 25; ++row) {
        std::string line;
        for (int column = 0; column < 40; ++column) {
            uint8_t cell[8] = {};
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    if (image.At(left + 32 + column * 8 + x, top + 35 + row * 8 + y) != background)
                        cell[y] |= uint8_t(0x80 >> x);
            char found = '?';
            for (int code = 0; code < 256 && found == '?'; ++code)
                if (std::memcmp(cell, characters + code * 8, 8) == 0) found = ScreenCodeChar(code);
            line += found;
        }
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(line);
    }
    return lines;
}

bool ScreenHas(const std::vector<std::string>& screen, const std::string& text) {
    for (const std::string& line : screen)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

std::string ReadCharacterRom(const std::string& folder) {
    for (const char* name : {"characters-901225-01.bin", "chargen"}) {
        std::ifstream in(folder + "/" + name, std::ios::binary);
        if (!in) continue;
        std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (data.size() == 4096) return data;
    }
    return {};
}
