#include "frame_image.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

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
                if (std::memcmp(cell, characters + code * 8, 8) == 0) found = ScreenCodeChar(uint8_t(code));
            line += found;
        }
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(line);
    }
    return lines;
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
