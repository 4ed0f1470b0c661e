// The compiled-code cache: the unlinked code and every table linking needs, written after a
// successful compile and read back by the next compile of the same preprocessed text, which then
// only links.
//
// File (".qsc"), all numbers 32-bit little-endian unless said, a "text" is a 32-bit length and
// that many bytes:
//   "QSCF", version (5), source hash (CRC-32 of the preprocessed source), 1 byte: 1 = compressed,
//   then the body, or when compressed: its size n and an n-byte aPLib block (aplib.h) of the body;
//   last, the CRC-32 of every byte before it (the file's checksum; version 1 files lack it).
// Body:
//   code size (the code buffer without its data area), data size (zero bytes after the code),
//   the counts of exports, variables, labels, fix-ups, natives, imports and output blocks,
//   two reserved words (-1), the unlinked code bytes,
//   per export and per variable: name (text), code offset;  per label: name (text), offset;
//   per fix-up: kind (1 byte), target (text), position, addend;
//   per native: name, label (texts);  per import: name, label, library file name, routine name;
//   per output block: its text;
//   then, for the x86-64 adapters that linking builds, "X64S" and the routine signature of every
//   native, then of every import, in table order: flags (1 byte: 1 declared, 2 stdcall,
//   4 returns float, 8 returns a pointer or string, 16 returns a char pointer), parameter count,
//   per parameter: size, 1 byte float flag;
//   then "STMT", the count of statement starts and per start: code offset, text offset (where
//   run-time errors find their line; a file without this part loads with none).
//
// The file is untrusted. Loading rejects it, leaving every output as it was, when anything is
// missing, left over or inconsistent: the checksum (checked before anything else is read; a file
// damaged or altered after it was written is compiled anew), tag, version, hash, compression flag, a block
// that does not decode to exactly its declared size, a length or count running past the data, a code offset
// (export, variable, label, statement) beyond the code buffer, a fix-up of unknown kind or whose 4-byte field
// is not inside the code buffer, a data area above kMaxCacheDataSize, a parameter of size 0 or
// above 1 MiB, or a native set that differs from the registered one. Names are cut to 255
// characters. Memory follows the bytes actually present, never a count or size read from the file.
#pragma once
#include "script/engine/script_tables.h"

#include <cstdint>
#include <string>

// Bounds of what a cache holds: a data area (globals) or a body (code and tables) above these is
// neither written nor taken from a file; such a script is compiled every time.
constexpr uint32_t kMaxCacheDataSize = 64u << 20;
constexpr size_t kMaxCacheBodySize = size_t(64) << 20;

// Writes the cache file `path` (truncating it) after a successful compile, before linking.
// `codeBuffer` is the whole code buffer, its last `dataSize` bytes being the zero data area (not
// stored); export and variable addresses must still be code offsets. The natives' labels and
// signatures and the other tables are stored as they are. False when the arguments do not fit the
// format (a data size above the buffer or above kMaxCacheDataSize, a body above
// kMaxCacheBodySize, an address above 32 bits) or the file cannot be written; the engine
// ignores the result.
bool SaveCompiledCache(const std::string& path, uint32_t sourceHash, const TScriptTables& tables,
                       const std::string& codeBuffer, uint32_t dataSize, bool compress);

// Reads the cache file `path` for the preprocessed source with CRC-32 `sourceHash`. `tables.Natives`
// holds the natives registered for this compile: the stored natives must be exactly as many and
// each stored name must be among them. On success (true): `codeBuffer` holds the code followed by
// `dataSize` zero bytes; exports, variables, labels, fix-ups, imports and output blocks are replaced
// by the stored ones; every stored native's label and signature are copied into the registered entry
// of that name. On rejection (false) nothing is changed and the engine compiles from source. The
// file's permissions are first made readable and writable for its owner.
bool LoadCompiledCache(const std::string& path, uint32_t sourceHash, TScriptTables& tables,
                       std::string& codeBuffer, uint32_t& dataSize);

// The file's bytes as SaveCompiledCache writes them (empty when the arguments do not fit), and
// LoadCompiledCache's checks on bytes in memory.
std::string EncodeCompiledCache(uint32_t sourceHash, const TScriptTables& tables,
                                const std::string& codeBuffer, uint32_t dataSize, bool compress);
bool DecodeCompiledCache(const std::string& file, uint32_t sourceHash, TScriptTables& tables,
                         std::string& codeBuffer, uint32_t& dataSize);

// `bytes` followed by their checksum, as a cache file ends (for the encoder, tests and fuzzing).
std::string SealCompiledCache(std::string bytes);
