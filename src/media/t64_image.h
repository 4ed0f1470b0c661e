// T64 tape archives (the C64S emulator's container): a 64-byte header, a directory of 32-byte
// entries and the programs' bytes. Header: signature at 0 ("C64 tape image file", "C64S tape file"
// or "C64S tape image file", padded to 32 bytes), version at $20, directory size at $22, entries in
// use at $24, tape name at $28 (24 bytes). Entry: type at 0 (0 free, 1 tape file, 3 snapshot),
// C64 file type at 1, start address at 2, end address at 4, data offset at 8 (32 bits), name at 16.
//
// Many archives carry wrong end addresses (C64S wrote $C3C6 for every file, others the start
// address). As VICE does, the length of each program is taken from the archive itself: the span
// from its offset to the next program's offset (or the end of the file); the entry describes
// each such repair.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct TT64Entry {
    std::string Name;    // PETSCII, trailing spaces and shifted spaces removed
    uint16_t Start = 0;  // load address
    uint32_t End = 0;    // end address (exclusive) after any repair; at most $10000
    uint32_t Offset = 0; // of the data in the archive
    std::string Repair;  // what was wrong with the directory's end address; empty when right
    uint32_t Length() const { return End - Start; }
};

struct TT64Image {
    std::string TapeName;
    std::vector<TT64Entry> Entries; // the programs in use, in directory order
};

// Reads the archive. False with the reason in `problem` when it has no T64 signature, is cut
// short in its header or directory, or holds no program.
bool ParseT64(const std::string& file, TT64Image& image, std::string& problem);

// True when the first bytes are one of the T64 signatures.
bool HasT64Signature(const std::string& head);

// The entry as a PRG file: its load address and its bytes.
std::string T64ProgramFile(const std::string& file, const TT64Entry& entry);
