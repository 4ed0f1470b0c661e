#include "monitor/binary_protocol.h"

#include <algorithm>

namespace binmon {

bool TRequestReader::Next(TRequest& request) {
    // Compact once the taken part dominates, so a long session does not grow the buffer.
    if (Start > 4096 && Start * 2 > Pending.size()) {
        Pending.erase(0, Start);
        Start = 0;
    }
    if (Discarding > 0) {
        const uint64_t drop = std::min<uint64_t>(Discarding, Pending.size() - Start);
        Start += size_t(drop);
        Discarding -= drop;
        if (Discarding > 0) return false;
    }
    if (Start < Pending.size() && uint8_t(Pending[Start]) != kSTX) {
        // Not a request: everything up to the next STX is one fault.
        const size_t stx = Pending.find(char(kSTX), Start);
        Start = stx == std::string::npos ? Pending.size() : stx;
        request = {};
        request.Id = kEventId;
        request.Fault = ErrorLength;
        return true;
    }
    if (Pending.size() - Start < kRequestHeader) return false;
    const std::string_view header(Pending.data() + Start, kRequestHeader);
    const uint32_t length = Get32(header, 2);
    request = {};
    request.Id = Get32(header, 6);
    request.Command = uint8_t(Get8(header, 10));
    if (Get8(header, 1) != kApiVersion || length > kMaxBody) {
        request.Fault = Get8(header, 1) != kApiVersion ? ErrorApiVersion : ErrorLength;
        Start += kRequestHeader;
        Discarding = length;
        const uint64_t drop = std::min<uint64_t>(Discarding, Pending.size() - Start);
        Start += size_t(drop);
        Discarding -= drop;
        return true;
    }
    if (Pending.size() - Start < kRequestHeader + length) return false;
    request.Body.assign(Pending, Start + kRequestHeader, length);
    Start += kRequestHeader + length;
    return true;
}

std::string Frame(uint8_t type, TError error, uint32_t id, std::string_view body) {
    std::string s;
    s.reserve(kResponseHeader + body.size());
    Put8(s, kSTX);
    Put8(s, kApiVersion);
    Put32(s, uint32_t(body.size()));
    Put8(s, type);
    Put8(s, error);
    Put32(s, id);
    s.append(body);
    return s;
}

} // namespace binmon
