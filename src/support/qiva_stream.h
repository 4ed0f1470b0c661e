// Byte streams: TQivaStream is a growable buffer in memory with a position; TQivaFileStream (in
// qiva_file_stream.h) puts the same interface over an open file. Callers hold either through
// TQivaStream.
//
// Nothing here throws for misuse: every operation reports what it did through a byte count or a
// position, and a failed operation reports 0. All counts, positions and sizes are signed 32-bit.
// A memory stream grows in steps of 64 KiB; the bytes it gains when it grows are zero.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

class TQivaStream {
  public:
    TQivaStream() = default;
    virtual ~TQivaStream();
    TQivaStream(const TQivaStream&) = delete;
    TQivaStream& operator=(const TQivaStream&) = delete;

    // The seven stream operations.
    virtual void Clear(); // frees the buffer; a file stream's file is left alone
    virtual int32_t Read(void* buffer, int32_t count);
    virtual int32_t ReadAt(int32_t position, void* buffer, int32_t count); // Seek, then Read
    virtual int32_t Write(const void* buffer, int32_t count);
    virtual int32_t Seek(int32_t position); // a memory stream grows with zeros to reach it
    virtual int32_t Position();
    virtual int32_t Size();

    // Copies: the whole source into an emptied self from offset 0; the whole source at self's
    // position; `count` bytes from the source's position at self's position. Result: bytes read.
    int32_t Assign(TQivaStream& source);
    int32_t Append(TQivaStream& source);
    int32_t AppendFrom(TQivaStream& source, int32_t count);

    // Memory fields: size (clamping the position) and allocated capacity (a multiple of 65,536).
    void SetSize(int32_t size);
    void SetCapacity(int32_t capacity);

    uint8_t ReadByte(); // 0 when no byte is left
    uint16_t ReadWord();
    uint32_t ReadDWord();
    std::string ReadLine();   // CR, LF, CR LF and LF CR each end one line; not included
    std::string ReadString(); // 32-bit length, then the bytes
    void WriteByte(uint8_t value);
    void WriteLine(const std::string& text); // the text, then CR LF

    std::string GetText(); // the whole contents; the position ends at the end
    void SetText(std::string_view text);
    uint8_t PeekByte(int32_t position); // the position is restored
    void PokeByte(int32_t position, uint8_t value);

    // Replaces the contents with the first `size` bytes of `buffer` (from malloc or AllocateHuge,
    // `capacity` bytes) and takes it over, so the bytes are not copied; the position ends at the end.
    // A buffer too small for the stream's 64 KiB capacity steps is copied and freed instead.
    void Adopt(uint8_t* buffer, int32_t size, size_t capacity);

    // The buffer of a memory stream (nullptr while the capacity is 0) and its capacity.
    uint8_t* Data() { return Buffer; }
    const uint8_t* Data() const { return Buffer; }
    int32_t Capacity() const { return Allocated; }

    // Largest size a memory stream can take: the biggest multiple of 65,536 below 2 GiB.
    static constexpr int32_t kMaxSize = 0x7FFF0000;

  protected:
    int32_t Cursor = 0;
    int32_t Length = 0;
    int32_t Allocated = 0;
    uint8_t* Buffer = nullptr;

  private:
    int32_t CopyFrom(TQivaStream& source, int32_t count);
};
