// Reads arbitrary bytes as a script archive and extracts a few names from it.
#include "script/cache/qiva_archive.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto stream = std::make_unique<TQivaStream>();
    stream->Write(data, int32_t(size));
    TQivaStream* raw = stream.get();
    TQivaArchive archive(std::move(stream), "fuzz first key", "fuzz second key");
    for (const char* name : {"libbeep.so", "a", ""}) {
        TQivaStream out;
        archive.Extract(name, out);
        if (raw->Size() != int32_t(size)) std::abort(); // reading never grows the archive
    }
    return 0;
}
