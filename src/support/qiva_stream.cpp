#include "support/qiva_stream.h"

#include "support/huge_pages.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t kGrowStep = 65536;
constexpr int32_t kHugeGrowth = 2 << 20;
constexpr int32_t kCopyChunk = 4096;

} // namespace

TQivaStream::~TQivaStream() {
    std::free(Buffer);
}

void TQivaStream::Clear() {
    std::free(Buffer);
    Buffer = nullptr;
    Cursor = Length = Allocated = 0;
}

int32_t TQivaStream::Read(void* buffer, int32_t count) {
    if (Cursor < 0 || count <= 0) return 0;
    int32_t available = Length - Cursor;
    if (available <= 0) return 0;
    int32_t n = std::min(count, available);
    std::memcpy(buffer, Buffer + Cursor, size_t(n));
    Cursor += n;
    return n;
}

int32_t TQivaStream::ReadAt(int32_t position, void* buffer, int32_t count) {
    Seek(position);
    return Read(buffer, count);
}

int32_t TQivaStream::Write(const void* buffer, int32_t count) {
    if (Cursor < 0 || count <= 0) return 0;
    if (count > kMaxSize - Cursor) return 0; // beyond the largest buffer: nothing is written
    if (Cursor + count > Length) SetSize(Cursor + count);
    std::memcpy(Buffer + Cursor, buffer, size_t(count));
    Cursor += count;
    return count;
}

int32_t TQivaStream::Seek(int32_t position) {
    if (position > kMaxSize) return Cursor; // cannot grow that far: stays where it is
    Cursor = std::max(position, 0);
    if (Cursor <= Length) return Cursor;
    int32_t oldSize = Length;
    SetSize(Cursor);
    // A shrink keeps the capacity, so the bytes past the old size may hold old data.
    std::memset(Buffer + oldSize, 0, size_t(Cursor - oldSize));
    return Cursor;
}

int32_t TQivaStream::Position() {
    return Cursor;
}

int32_t TQivaStream::Size() {
    return Length;
}

void TQivaStream::SetSize(int32_t size) {
    if (size < 0 || size > kMaxSize) return;
    Length = size;
    if (Cursor > size) Cursor = size;
    SetCapacity(size);
}

void TQivaStream::SetCapacity(int32_t capacity) {
    if (capacity < 0 || capacity > kMaxSize) return;
    capacity = (capacity + (kGrowStep - 1)) & ~(kGrowStep - 1);
    if (capacity == Allocated) return;
    if (capacity == 0) {
        std::free(Buffer);
        Buffer = nullptr;
    } else {
        uint8_t* grown;
        if (capacity >= kHugeGrowth && int64_t(capacity) >= 2 * int64_t(Allocated)) {
            // A large jump in size: the new buffer starts on a 2 MiB boundary, so that all of it
            // can take huge pages (at most doubling steps copy; small steps grow in place).
            grown = static_cast<uint8_t*>(AllocateHuge(size_t(capacity)));
            if (grown) {
                if (Buffer) std::memcpy(grown, Buffer, size_t(Allocated));
                std::free(Buffer);
            }
        } else {
            grown = static_cast<uint8_t*>(std::realloc(Buffer, size_t(capacity)));
        }
        if (!grown) {
            std::fprintf(stderr, "zantrix: out of memory (stream of %d bytes)\n", capacity);
            std::abort();
        }
        Buffer = grown;
        if (capacity > Allocated) std::memset(Buffer + Allocated, 0, size_t(capacity - Allocated));
    }
    Allocated = capacity;
    if (Length > Allocated) Length = Allocated;
    if (Cursor > Length) Cursor = Length;
}

void TQivaStream::Adopt(uint8_t* buffer, int32_t size, size_t capacity) {
    // The stream counts its capacity in whole steps: the tail of a last partial step goes unused.
    const size_t steps = std::min(capacity, size_t(kMaxSize)) & ~size_t(kGrowStep - 1);
    if (!buffer || size < 0 || steps < size_t(size)) {
        Clear();
        if (size > 0) Write(buffer, size);
        std::free(buffer);
        return;
    }
    std::free(Buffer);
    Buffer = buffer;
    Length = Cursor = size;
    Allocated = int32_t(steps);
}

// Moves `count` bytes in pieces of 4,096; the result is the sum of what the source gave.
int32_t TQivaStream::CopyFrom(TQivaStream& source, int32_t count) {
    uint8_t buffer[kCopyChunk];
    int32_t total = 0;
    while (count >= kCopyChunk) {
        int32_t n = source.Read(buffer, kCopyChunk);
        Write(buffer, n);
        total += n;
        count -= kCopyChunk;
    }
    int32_t n = source.Read(buffer, count);
    Write(buffer, n);
    return total + n;
}

int32_t TQivaStream::Assign(TQivaStream& source) {
    Clear();
    int32_t n = source.Size();
    if (Seek(0) != 0 || source.Seek(0) != 0) return 0;
    return CopyFrom(source, n);
}

int32_t TQivaStream::Append(TQivaStream& source) {
    int32_t n = source.Size();
    if (source.Seek(0) != 0) return 0;
    return CopyFrom(source, n);
}

int32_t TQivaStream::AppendFrom(TQivaStream& source, int32_t count) {
    return CopyFrom(source, count);
}

uint8_t TQivaStream::ReadByte() {
    uint8_t b = 0;
    return Read(&b, 1) == 1 ? b : 0;
}

uint16_t TQivaStream::ReadWord() {
    uint16_t low = ReadByte();
    return uint16_t(low | ReadByte() << 8);
}

uint32_t TQivaStream::ReadDWord() {
    uint32_t low = ReadWord();
    return low | uint32_t(ReadWord()) << 16;
}

std::string TQivaStream::ReadLine() {
    std::string text;
    uint8_t end = 0;
    for (;;) {
        if (Position() >= Size()) return text;
        uint8_t b = ReadByte();
        if (b == 13 || b == 10) {
            end = b;
            break;
        }
        text += char(b);
    }
    if (Position() < Size()) {
        uint8_t next = PeekByte(Position());
        if ((end == 13 && next == 10) || (end == 10 && next == 13)) ReadByte();
    }
    return text;
}

std::string TQivaStream::ReadString() {
    uint32_t length = ReadDWord();
    // A length beyond the end (a damaged file) gives the bytes that are there, not a huge text.
    int64_t left = std::max<int64_t>(int64_t(Size()) - Position(), 0);
    std::string text(size_t(std::min<int64_t>(length, left)), '\0');
    if (!text.empty()) Read(text.data(), int32_t(text.size()));
    return text;
}

void TQivaStream::WriteByte(uint8_t value) {
    Write(&value, 1);
}

void TQivaStream::WriteLine(const std::string& text) {
    if (!text.empty()) Write(text.data(), int32_t(text.size()));
    Write("\r\n", 2);
}

std::string TQivaStream::GetText() {
    Seek(0);
    int32_t size = Size();
    if (size <= 0) return std::string();
    std::string text(size_t(size), '\0');
    Read(text.data(), size);
    return text;
}

// Like Clear and Write, but over the buffer already there: a large text does not fault in fresh
// pages again.
void TQivaStream::SetText(std::string_view text) {
    if (text.empty() || text.size() > size_t(kMaxSize)) {
        Clear();
        if (!text.empty()) Write(text.data(), int32_t(text.size()));
        return;
    }
    Cursor = 0;
    SetSize(int32_t(text.size()));
    Write(text.data(), int32_t(text.size()));
}

uint8_t TQivaStream::PeekByte(int32_t position) {
    int32_t saved = Position();
    Seek(position);
    uint8_t b = ReadByte();
    Seek(saved);
    return b;
}

void TQivaStream::PokeByte(int32_t position, uint8_t value) {
    int32_t saved = Position();
    Seek(position);
    WriteByte(value);
    Seek(saved);
}
