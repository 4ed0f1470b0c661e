// The script archive: a container from which the linker takes import libraries that are missing on
// disk. Nothing in the emulator attaches one; a host may.
//
// File: "QivaScriptArchive" and the CRC-32 of every byte after these 21, then entries to the end of
// the file:
//   header, 11 bytes scrambled with the first key: data size (32 bits), key check (32 bits,
//     the CRC-32 of the second key), an unused 16-bit field, kind (8 bits, 1 = extractable file);
//   name: a 32-bit length and the name's bytes, scrambled with the first key;
//   data: an aPLib block (aplib.h), scrambled with the second key and then with the first.
// Multi-byte numbers are little-endian. Each scrambled piece (header, name, data) starts the
// scrambling afresh; scrambling is its own inverse.
//
// The reader takes the archive as untrusted: a wrong signature or checksum (checked once, over the
// whole archive, before the first entry is read) makes it unusable, so a damaged archive gives
// nothing to load; an entry that runs past the end of the archive, a block that does not decode to
// its declared size (or above kAplibDefaultLimit) and a failed key check end the search with false,
// without reading outside the archive.
#pragma once
#include "support/qiva_stream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// An entry header as unscrambled, with its name.
struct TQivaArchiveFileParam {
    uint32_t Size = 0;     // bytes of (scrambled, compressed) data
    uint32_t KeyCheck = 0; // CRC-32 of the second key text
    uint16_t Unused = 0;
    uint8_t Kind = 1; // 1: an extractable file
    std::string Name;
};

// The keyed byte transformation of archive entries. State: seeded from the CRC-32 of the key and
// its length; each byte is combined with a 256-entry table and the key's bytes. Apply continues
// where the previous call stopped, so data can be treated in pieces.
class TArchiveScrambler {
  public:
    explicit TArchiveScrambler(const std::string& key);
    void Apply(uint8_t* data, size_t size);

  private:
    std::string Key;
    uint32_t State;
    size_t Index = 0;
};

class TQivaArchive {
  public:
    static constexpr char kSignature[] = "QivaScriptArchive";
    static constexpr int32_t kHeaderSize = 21;

    // Takes the archive stream (a file or memory stream) and the two key texts.
    TQivaArchive(std::unique_ptr<TQivaStream> stream, std::string firstKey, std::string secondKey);

    // False once the archive's signature or checksum was found wrong (Extract then finds nothing).
    bool Usable() const { return IsUsable; }

    // Decompresses the file `name` (exact comparison) into `output` at its position. False when the
    // name is not found, its key check fails or the entry is damaged; `output` may then have
    // received nothing.
    bool Extract(const std::string& name, TQivaStream& output);

  private:
    bool Verify();

    std::unique_ptr<TQivaStream> Stream;
    std::string FirstKey, SecondKey;
    bool IsUsable = true, Verified = false;
};

// The archive in file `path`, or null when there is no such regular file (nothing is created).
std::unique_ptr<TQivaArchive> OpenQivaArchive(const std::string& path, const std::string& firstKey,
                                              const std::string& secondKey);

// Writes the checksum of everything after the header into the header (bytes shorter than the
// header stay as they are).
void SealQivaArchive(std::string& bytes);

// Builds an archive's bytes (for tests and tools): every entry compressed and scrambled as the
// reader expects, the archive sealed. An entry's KeyCheck of 0 is replaced by the right one.
std::string BuildQivaArchive(const std::vector<std::pair<TQivaArchiveFileParam, std::string>>& files,
                             const std::string& firstKey, const std::string& secondKey);
