#include "support/state_archive.h"

void TStateArchive::Bytes(void* data, size_t size) {
    if (Out) {
        Out->append(static_cast<const char*>(data), size);
        return;
    }
    if (Failed || size > Left) {
        Failed = true;
        return;
    }
    std::memcpy(data, In, size);
    In += size;
    Left -= size;
}

void TStateArchive::Text(std::string& text, size_t limit) {
    uint32_t length = uint32_t(text.size());
    (*this)(length);
    if (Out) {
        Out->append(text);
        return;
    }
    if (Failed || length > Left || length > limit) {
        Failed = true;
        return;
    }
    text.assign(reinterpret_cast<const char*>(In), length);
    In += length;
    Left -= length;
}
