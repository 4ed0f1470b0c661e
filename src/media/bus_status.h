// Status values the serial bus hands back to the KERNAL, which ORs them into its status byte ($90).
#pragma once
#include <cstdint>

namespace bus {

constexpr uint8_t kOk = 0;
constexpr uint8_t kTimeout = 0x02;    // nothing to read on the channel
constexpr uint8_t kBadState = 0x03;   // the request does not fit the bus state
constexpr uint8_t kFileNotFound = 62; // an open found no file
constexpr uint8_t kEndOfFile = 0x40;  // the byte delivered is the last one
constexpr uint8_t kNotPresent = 0x80; // no such device

} // namespace bus
