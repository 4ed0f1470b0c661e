// Reads arbitrary bytes as a script archive and extracts a few names from it. The first byte picks
// the mode: odd, the archive's checksum is made right over the rest, so the entry reader behind it
// is reached; even, the rest is taken as it is.
#include "script/cache/qiva_archive.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) SealQivaArchive(bytes);
    auto stream = std::make_unique<TQivaStream>();
    stream->SetText(bytes);
    TQivaStream* raw = stream.get();
    TQivaArchive archive(std::move(stream), "fuzz first key", "fuzz second key");
    for (const char* name : {"libbeep.so", "a", ""}) {
        TQivaStream out;
        archive.Extract(name, out);
        if (raw->Size() != int32_t(bytes.size())) std::abort(); // reading never grows the archive
    }
    return 0;
}
