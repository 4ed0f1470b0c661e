// The aPLib bit-stream format: the compression of the compiled-code cache and the script archive.
//
// A compressed block is a 32-bit little-endian uncompressed size followed by the bit stream; an
// empty input gives an empty block. The decoder also takes a block that begins with "AP32" (the
// aPLib "safe" header: header size, packed size and check, original size and check), of which only
// the original size is used.
//
// Bit stream: tag bits are taken most significant bit first from tag bytes that sit between the
// data bytes in the order the decoder needs them. The first output byte is stored plain; then
//   0        literal byte
//   1 1 1    4-bit offset k: the byte k back, or a zero byte for k = 0
//   1 1 0    byte b: offset b >> 1, length 2 + (b & 1); offset 0 ends the stream
//   1 0      gamma g: after a literal, g = 2 repeats the last offset with a gamma length; else the
//            offset is (g - 3 + W) * 256 + a byte and a gamma length follows, lengthened by one at
//            32,000 and at 1,280 and by two below 128 (W: the previous token was a match)
// A gamma number starts at 1 and takes (bit, more) pairs: v = 2v + bit while more is 1.
//
// The encoder finds matches through chains of earlier positions with the same two bytes (the last
// 2^20 positions, 128 per position) and parses optimally in windows of 2^18 bytes: each position
// keeps its four cheapest arrivals (in bits) with distinct coder states (last offset, previous token
// a match), so that repeat matches are found; matches of 64 bytes and more are taken whole. The decoder
// never reads outside the block nor writes outside the declared size; damage ends decoding with what was
// produced so far.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Largest uncompressed size that the cache and the archive accept from a block.
constexpr size_t kAplibDefaultLimit = size_t(256) << 20;

// Compresses `size` bytes into a block (size prefix + bit stream). Inputs of 4 GiB and more
// cannot be described by the size field and give an empty block.
std::string AplibCompress(const void* data, size_t size);
inline std::string AplibCompress(const std::string& data) {
    return AplibCompress(data.data(), data.size());
}

// Decodes a bare bit stream into `out`, at most `outSize` bytes. Result: bytes produced (the size of
// `out`). Decoding stops at the end marker, at `outSize` (a longer copy is cut), when the input runs
// out, at an offset that reaches before the first output byte, or at a gamma number above 2^31.
size_t AplibDecodeStream(const uint8_t* in, size_t inSize, std::string& out, size_t outSize);

// Decompresses a block (size prefix or "AP32" header) into `out`, which then holds the bytes
// produced. False when the header is missing or inconsistent, when the declared size exceeds
// `limit` (nothing is decoded then) or when fewer bytes than declared came out. The empty block
// gives true and nothing; one of 1 to 3 bytes is damaged. Memory grows with the output
// actually produced, not with the declared size.
bool AplibDecompress(const void* block, size_t blockSize, std::string& out,
                     size_t limit = kAplibDefaultLimit);
inline bool AplibDecompress(const std::string& block, std::string& out, size_t limit = kAplibDefaultLimit) {
    return AplibDecompress(block.data(), block.size(), out, limit);
}
