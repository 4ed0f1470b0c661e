#include "media/o65_relocator.h"

namespace {

constexpr uint16_t ModeSize32 = 1 << 13;
constexpr uint16_t ModePageReloc = 1 << 14;

enum TSegment { SegUndefined = 0, SegText = 2, SegData = 3, SegBss = 4, SegZeroPage = 5 };

// Bounded little-endian reader over the image.
struct Cursor {
    uint8_t* image;
    uint32_t length;
    uint32_t pos;
    bool ok = true;

    uint8_t Byte() {
        if (pos >= length) {
            ok = false;
            return 0;
        }
        return image[pos++];
    }
    uint16_t Word() {
        uint16_t lo = Byte();
        return lo | uint16_t(Byte() << 8);
    }
    void SkipString() {
        while (ok && Byte() != 0) {
        }
    }
    void Skip(uint32_t n) {
        if (n > length - pos)
            ok = false;
        else
            pos += n;
    }
};

uint16_t Get16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
void Put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Applies one relocation table to a segment. The position starts one before the segment.
bool ApplyTable(Cursor& table, uint8_t* segment, uint32_t segmentLength, const int32_t displacement[8]) {
    int64_t pos = -1;
    for (;;) {
        uint8_t step = table.Byte();
        if (!table.ok) return false;
        if (step == 0) return true;
        if (step == 0xFF) {
            pos += 254;
            continue;
        }
        pos += step;
        uint8_t type = table.Byte();
        int segmentNumber = type & 7;
        int32_t add = segmentNumber == SegUndefined ? 0 : displacement[segmentNumber];
        uint8_t kind = type & 0xE0;
        if (kind == 0x40) {
            uint8_t low = table.Byte();
            if (pos < 0 || pos >= segmentLength) return false;
            uint16_t value = uint16_t(((segment[pos] << 8) | low) + add);
            segment[pos] = uint8_t(value >> 8);
            // the low byte of the relocated value goes back into the table
            table.image[table.pos - 1] = uint8_t(value);
        } else if (kind == 0x20) {
            if (pos < 0 || pos >= segmentLength) return false;
            segment[pos] = uint8_t(segment[pos] + add);
        } else if (kind == 0x80) {
            if (pos < 0 || pos + 1 >= segmentLength) return false;
            Put16(segment + pos, uint16_t(Get16(segment + pos) + add));
        }
        if (segmentNumber == SegUndefined) table.Word(); // index of the undefined reference
        if (!table.ok) return false;
    }
}

} // namespace

bool RelocateO65(uint8_t* image, uint32_t length, uint16_t newTextBase, TO65Text& text) {
    text = {};
    if (!image || length < 26) return false;
    if (image[0] == 0 && image[1] == 0 && image[2] == 0 && image[3] == 0 && image[4] == 0) return false;
    uint16_t mode = Get16(image + 6);
    if (mode & (ModeSize32 | ModePageReloc)) return false;

    uint16_t textBase = Get16(image + 8), textLength = Get16(image + 10);
    uint16_t dataLength = Get16(image + 14);
    int32_t displacement[8] = {};
    displacement[SegText] = int32_t(newTextBase) - int32_t(textBase);

    Cursor c{image, length, 26};
    while (c.ok) { // header options: a length byte each, ended by 0
        uint8_t optionLength = c.Byte();
        if (optionLength == 0) break;
        c.Skip(optionLength - 1u);
    }
    if (!c.ok) return false;
    uint32_t textStart = c.pos;
    c.Skip(textLength);
    uint32_t dataStart = c.pos;
    c.Skip(dataLength);
    uint16_t undefinedCount = c.Word();
    for (uint32_t i = 0; i < undefinedCount && c.ok; i++)
        c.SkipString();
    if (!c.ok) return false;

    if (!ApplyTable(c, image + textStart, textLength, displacement)) return false;
    if (!ApplyTable(c, image + dataStart, dataLength, displacement)) return false;

    uint16_t globals = c.Word();
    for (uint32_t i = 0; i < globals && c.ok; i++) {
        c.SkipString();
        uint8_t segmentNumber = c.Byte() & 7;
        uint32_t at = c.pos;
        uint16_t value = c.Word();
        if (c.ok) Put16(image + at, uint16_t(value + displacement[segmentNumber]));
    }
    if (!c.ok) return false;

    Put16(image + 8, newTextBase);
    text.Text = image + textStart;
    text.Length = textLength;
    return true;
}
