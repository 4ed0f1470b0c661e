// The binary monitor's request reader and command handling on arbitrary client bytes, fed in pieces
// of varying size. Every response must be a well-formed frame; Autostart and Reset (which run the
// machine for seconds), Dump and Undump (files) and Quit are passed over. Each input starts from the
// same machine state with a fresh monitor.
#include <string>

#include "fuzz_support.h"
#include "monitor/binary_monitor.h"
#include "monitor/binary_protocol.h"
#include "monitor/monitor.h"

namespace {

struct TStart : fuzz::TMachineState {
    TStart() { Save(fuzz::Machine()); }
};

void CheckFrames(const std::string& out) {
    size_t at = 0;
    while (at < out.size()) {
        if (out.size() - at < binmon::kResponseHeader || uint8_t(out[at]) != binmon::kSTX) __builtin_trap();
        const uint32_t length = binmon::Get32(out, at + 2);
        if (out.size() - at - binmon::kResponseHeader < length) __builtin_trap();
        at += binmon::kResponseHeader + length;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TStart start;
    // Snapshots a request in the raw bytes names land in the scratch folder.
    static const bool inScratch = (std::filesystem::current_path(fuzz::ScratchFolder()), true);
    (void)inScratch;
    TC64Core& machine = fuzz::Machine();
    start.Restore(machine);
    TMonitor monitor(machine);
    TBinaryMonitor protocol(monitor);

    // Cut into requests first, to leave out the slow and the final ones; the rest goes to the
    // protocol in pieces whose sizes the input's bytes choose.
    binmon::TRequestReader reader;
    reader.Feed(std::string_view(reinterpret_cast<const char*>(data), size));
    std::string kept;
    binmon::TRequest r;
    while (reader.Next(r)) {
        if (r.Fault != binmon::ErrorNone) continue;
        if (r.Command == binmon::CmdAutostart || r.Command == binmon::CmdReset ||
            r.Command == binmon::CmdQuit || r.Command == binmon::CmdDump || r.Command == binmon::CmdUndump)
            continue;
        kept += std::string("\x02\x02", 2);
        for (uint32_t v : {uint32_t(r.Body.size()), r.Id})
            for (int i = 0; i < 4; i++)
                kept.push_back(char(v >> (8 * i)));
        kept.push_back(char(r.Command));
        kept += r.Body;
    }
    kept.append(reinterpret_cast<const char*>(data), size); // and the raw bytes: faults
    size_t at = 0;
    while (at < kept.size()) {
        const size_t piece = 1 + uint8_t(kept[at]) % 64;
        CheckFrames(protocol.Receive(std::string_view(kept).substr(at, piece)));
        at += piece;
        if (!monitor.Stopped()) {
            monitor.RunUntilStopped(2);
            CheckFrames(protocol.Events());
        }
    }
    return 0;
}
