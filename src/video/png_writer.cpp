#include "video/png_writer.h"
#include "video/vic.h"
#include <cstdio>
#include <png.h>

namespace {

bool WritePNG(std::FILE* file, const TVIC& vic, const uint8_t (*colours)[3]) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // libpng reports errors by longjmp; nothing below owns resources besides png and info.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, TVIC::kFrameWidth, TVIC::kFrameHeight, 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    for (int i = 0; i < 16; ++i) {
        palette[i].red = colours[i][0];
        palette[i].green = colours[i][1];
        palette[i].blue = colours[i][2];
    }
    png_set_PLTE(png, info, palette, 16);
    png_write_info(png, info);
    // Colour numbers are 0-15 by construction; mask anyway so the file always matches its palette.
    png_byte line[TVIC::kFrameWidth];
    for (int y = 0; y < TVIC::kFrameHeight; ++y) {
        const uint8_t* src = vic.FrameBuffer + y * TVIC::kFrameWidth;
        for (int x = 0; x < TVIC::kFrameWidth; ++x)
            line[x] = src[x] & 15;
        png_write_row(png, line);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool WriteFramePNG(const TVIC& vic, const std::string& path, const uint8_t (*palette)[3]) {
    std::string temporary = path + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) return false;
    bool ok = WritePNG(file, vic, palette ? palette : TVIC::Palette);
    ok = (std::fclose(file) == 0) && ok;
    if (ok) ok = std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(temporary.c_str());
    return ok;
}
