// CRC-32 with the reflected IEEE polynomial ($EDB88320), initial value and final xor all ones
// (the checksum of zip and PNG). Chainable: Crc32(b, nb, Crc32(a, na)) is the CRC of a followed by b.
#pragma once
#include <cstddef>
#include <cstdint>

uint32_t Crc32(const void* data, size_t size, uint32_t crc = 0);
