// Framing of VICE's binary monitor protocol, version 2: every field little-endian.
//
//   request   STX ($02), API version ($02), body length (4 bytes), request id (4), command (1), body
//   response  STX, API version, body length (4), response type (1), error code (1), request id (4),
//             body
//
// Events the emulator sends on its own (a stop, a resume, a checkpoint hit) carry the request id
// $FFFFFFFF. TRequestReader cuts a byte stream into requests. It never gives up on a connection: bytes
// before an STX are passed over, and a request of another API version or with a body longer than
// kMaxBody is passed over whole (its body is discarded as it arrives); each yields a fault that the
// server answers with the protocol's error code.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace binmon {

inline constexpr uint8_t kSTX = 0x02;
inline constexpr uint8_t kApiVersion = 0x02;
inline constexpr size_t kRequestHeader = 11;
inline constexpr size_t kResponseHeader = 12;
// The largest body taken: a memory set of all 64 KiB and its fields.
inline constexpr uint32_t kMaxBody = 0x10000 + 8;
inline constexpr uint32_t kEventId = 0xFFFFFFFFu;

enum TError : uint8_t {
    ErrorNone = 0x00,
    ErrorObjectMissing = 0x01,
    ErrorInvalidMemspace = 0x02,
    ErrorLength = 0x80,
    ErrorParameter = 0x81,
    ErrorApiVersion = 0x82,
    ErrorCommand = 0x83,
    ErrorFailure = 0x8F,
};

enum TCommand : uint8_t {
    CmdMemoryGet = 0x01,
    CmdMemorySet = 0x02,
    CmdCheckpointGet = 0x11,
    CmdCheckpointSet = 0x12,
    CmdCheckpointDelete = 0x13,
    CmdCheckpointList = 0x14,
    CmdCheckpointToggle = 0x15,
    CmdConditionSet = 0x22,
    CmdRegistersGet = 0x31,
    CmdRegistersSet = 0x32,
    CmdDump = 0x41,
    CmdUndump = 0x42,
    CmdResourceGet = 0x51,
    CmdResourceSet = 0x52,
    CmdAdvanceInstructions = 0x71,
    CmdKeyboardFeed = 0x72,
    CmdExecuteUntilReturn = 0x73,
    CmdPing = 0x81,
    CmdBanksAvailable = 0x82,
    CmdRegistersAvailable = 0x83,
    CmdDisplayGet = 0x84,
    CmdViceInfo = 0x85,
    CmdPaletteGet = 0x91,
    CmdJoyportSet = 0xA2,
    CmdUserportSet = 0xB2,
    CmdExit = 0xAA,
    CmdQuit = 0xBB,
    CmdReset = 0xCC,
    CmdAutostart = 0xDD,
};

// Response types of events.
enum TEvent : uint8_t {
    EventCheckpoint = 0x11, // the checkpoint's description, as Checkpoint get answers
    EventRegisters = 0x31,
    EventJam = 0x61,
    EventStopped = 0x62,
    EventResumed = 0x63,
};

struct TRequest {
    uint32_t Id = 0;
    uint8_t Command = 0;
    std::string Body;
    TError Fault = ErrorNone; // set: answer this error (Id and Command as far as they were read)
};

class TRequestReader {
  public:
    void Feed(std::string_view bytes) { Pending.append(bytes); }
    // The next complete request or fault; false when more bytes are needed.
    bool Next(TRequest& request);
    size_t Buffered() const { return Pending.size(); }

  private:
    std::string Pending;
    size_t Start = 0;        // bytes of Pending already taken
    uint64_t Discarding = 0; // body bytes of a refused request still to pass over
};

// A complete response (or event) frame.
std::string Frame(uint8_t type, TError error, uint32_t id, std::string_view body);

// Little-endian fields.
inline void Put8(std::string& s, uint32_t v) {
    s.push_back(char(uint8_t(v)));
}
inline void Put16(std::string& s, uint32_t v) {
    Put8(s, v);
    Put8(s, v >> 8);
}
inline void Put32(std::string& s, uint32_t v) {
    Put16(s, v);
    Put16(s, v >> 16);
}
inline uint32_t Get8(std::string_view s, size_t at) {
    return uint8_t(s[at]);
}
inline uint32_t Get16(std::string_view s, size_t at) {
    return Get8(s, at) | Get8(s, at + 1) << 8;
}
inline uint32_t Get32(std::string_view s, size_t at) {
    return Get16(s, at) | Get16(s, at + 2) << 16;
}

} // namespace binmon
