// TStateArchive: one list of a component's fields, used both ways. A component names its fields in
// a single transfer function (`a(Counter); a(Latch); a.Bytes(Ram, sizeof Ram);`); an archive made
// for saving appends their bytes, one made for loading copies bytes back into them in the same order.
// Adding a field to the function keeps saving and loading in step.
//
// Loading never reads past the data: a short input leaves the rest of the fields as they were and
// marks the archive failed. Booleans load as "nonzero"; other values arrive as stored, so a
// component whose fields index tables brings them into range after loading.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

class TStateArchive {
  public:
    // Saving: fields are appended to `out`.
    explicit TStateArchive(std::string& out) : Out(&out) {}
    // Loading from `size` bytes at `data`.
    TStateArchive(const void* data, size_t size) : In(static_cast<const uint8_t*>(data)), Left(size) {}

    bool Loading() const { return Out == nullptr; }

    template <class T>
    void operator()(T& value) {
        static_assert(std::is_trivially_copyable_v<T> && !std::is_pointer_v<T>,
                      "only plain values; pointers are made anew after loading");
        if constexpr (std::is_same_v<T, bool>) {
            uint8_t byte = value ? 1 : 0;
            Bytes(&byte, 1);
            value = byte != 0;
        } else {
            Bytes(&value, sizeof value);
        }
    }
    template <class T, size_t N>
    void operator()(T (&values)[N]) {
        for (T& v : values)
            (*this)(v);
    }
    void Bytes(void* data, size_t size);
    // A byte string of any length (a 32-bit length first); `limit` bounds what a load accepts.
    void Text(std::string& text, size_t limit = 1u << 24);

    // Loading: no field was cut short.
    bool Ok() const { return !Failed; }
    // Loading: every byte was used and none was missing.
    bool Complete() const { return !Failed && Left == 0; }

  private:
    std::string* Out = nullptr;
    const uint8_t* In = nullptr;
    size_t Left = 0;
    bool Failed = false;
};
