// The snapshot reader and the chips' loaders. A whole snapshot of the fuzz machine is the base; an
// input either is a file of its own (first byte even: the rest is the file) or patches the base
// (first byte odd: groups of a 32-bit offset and a byte to XOR there), and then, with bit 1 of the
// first byte, has every chunk's checksum made to fit, so that the bytes reach the loaders. A file
// that loads is run for two frames and saved again; a refused one must leave the machine as it was.
#include <string>

#include "fuzz_support.h"
#include "snapshot/snapshot.h"
#include "support/crc32.h"

namespace {

struct TStart : fuzz::TMachineState {
    std::string Snapshot;
    TStart() {
        Save(fuzz::Machine());
        for (int i = 0; i < 20000; i++) // into a running machine: the line and the chips mid-way
            fuzz::Machine().RunLine();
        Snapshot = SnapshotBytes(fuzz::Machine());
    }
};

uint32_t Get32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++)
        v |= uint32_t(uint8_t(s[at + i])) << (8 * i);
    return v;
}

void FixChecksums(std::string& file) {
    for (size_t at = 12; file.size() >= at + 8;) {
        const uint32_t size = Get32(file, at + 4);
        if (file.size() - at - 8 < size_t(size) + 4) return;
        const uint32_t crc = Crc32(file.data() + at + 8, size);
        for (int i = 0; i < 4; i++)
            file[at + 8 + size + i] = char(crc >> (8 * i));
        at += 8 + size_t(size) + 4;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TStart start;
    if (size == 0) return 0;
    TC64Core& machine = fuzz::Machine();
    start.Restore(machine);
    std::string file;
    if (data[0] & 1) {
        file = start.Snapshot;
        for (size_t at = 1; at + 5 <= size; at += 5) {
            const uint32_t offset = uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 |
                                    uint32_t(data[at + 2]) << 16 | uint32_t(data[at + 3]) << 24;
            file[offset % file.size()] ^= char(data[at + 4]);
        }
    } else {
        file.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    }
    if (data[0] & 2) FixChecksums(file);

    const std::string before = SnapshotBytes(machine);
    std::string problem, warning;
    if (!RestoreSnapshot(machine, file, "fuzz.zsn", problem, warning)) {
        if (problem.empty()) fuzz::Fail("a refusal without a reason");
        if (SnapshotBytes(machine) != before)
            fuzz::Fail("a refused snapshot changed the machine: " + problem);
        return 0;
    }
    for (int i = 0; i < 624; i++)
        machine.RunLine();
    if (SnapshotBytes(machine).size() < 12) fuzz::Fail("no snapshot of the loaded machine");
    return 0;
}
