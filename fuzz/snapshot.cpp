// The snapshot reader and the chips' loaders. A whole snapshot of the fuzz machine is the base; an
// input either is a file of its own (first byte even: the rest is the file) or patches the base
// (first byte odd: groups of a 32-bit offset and a byte to XOR there), and then, with bit 1 of the
// first byte, has every chunk's checksum made to fit, so that the bytes reach the loaders. Every
// input starts from the base machine. A file that loads is run for two frames; then the same file
// with its DISK chunk a byte short must be refused and leave that machine as it was, and so must
// every file that was refused in the first place.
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

void Put32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++)
        s[at + i] = char(v >> (8 * i));
}

void FixChecksums(std::string& file) {
    for (size_t at = 12; file.size() >= at + 8;) {
        const uint32_t size = Get32(file, at + 4);
        if (file.size() - at - 8 < size_t(size) + 4) return;
        Put32(file, at + 8 + size, Crc32(file.data() + at + 8, size));
        at += 8 + size_t(size) + 4;
    }
}

// The file with the payload of its chunk `tag` one byte short (size and checksum made to fit).
std::string Shortened(std::string file, const char* tag) {
    for (size_t at = 12; file.size() >= at + 8;) {
        const uint32_t size = Get32(file, at + 4);
        if (file.size() - at - 8 < size_t(size) + 4) break;
        if (file.compare(at, 4, tag) == 0 && size > 0) {
            file.erase(at + 8 + size - 1, 1);
            Put32(file, at + 4, size - 1);
            Put32(file, at + 8 + size - 1, Crc32(file.data() + at + 8, size - 1));
            break;
        }
        at += 8 + size_t(size) + 4;
    }
    return file;
}

// The chunk of a snapshot that holds byte `offset`.
std::string ChunkAt(const std::string& file, size_t offset) {
    for (size_t at = 12; file.size() >= at + 8;) {
        const size_t end = at + 8 + Get32(file, at + 4) + 4;
        if (offset < end) return file.substr(at, 4);
        at = end;
    }
    return "header";
}

void ExpectRefusal(TC64Core& machine, const std::string& file) {
    const std::string before = SnapshotBytes(machine);
    std::string problem, warning;
    if (RestoreSnapshot(machine, file, "fuzz.zsn", problem, warning)) fuzz::Fail("a damaged snapshot loaded");
    if (problem.empty()) fuzz::Fail("a refusal without a reason");
    const std::string after = SnapshotBytes(machine);
    if (after == before) return;
    size_t at = 0;
    while (at < after.size() && at < before.size() && after[at] == before[at])
        at++;
    fuzz::Fail("a refused snapshot changed the machine in the " + ChunkAt(before, at) + " chunk, byte " +
               std::to_string(at) + ": " + problem);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TStart start;
    if (size == 0) return 0;
    TC64Core& machine = fuzz::Machine();
    start.Restore(machine);
    std::string problem, warning;
    if (!RestoreSnapshot(machine, start.Snapshot, "base.zsn", problem, warning)) fuzz::Fail(problem);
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
    if (!RestoreSnapshot(machine, file, "fuzz.zsn", problem, warning)) {
        if (problem.empty()) fuzz::Fail("a refusal without a reason");
        if (SnapshotBytes(machine) != before) ExpectRefusal(machine, file); // names the chunk
        return 0;
    }
    for (int i = 0; i < 624; i++)
        machine.RunLine();
    ExpectRefusal(machine, Shortened(file, "DISK"));
    return 0;
}
