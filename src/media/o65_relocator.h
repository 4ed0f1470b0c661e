// Relocation of o65 images (the 6502 relocatable object format), as far as the player
// drivers need it: 16-bit sizes, byte-wise relocation, text and data tables.
#pragma once
#include <cstdint>

struct TO65Text {
    uint8_t* Text = nullptr; // the text segment inside the image
    uint32_t Length = 0;
};

// Moves the image's text segment to newTextBase in place: applies the text and data
// relocation tables, shifts the exported globals and stores the new base in the header.
// Fails, leaving the image in an unspecified state, on an image that is malformed or
// uses 32-bit sizes or page-wise relocation.
bool RelocateO65(uint8_t* image, uint32_t length, uint16_t newTextBase, TO65Text& text);
