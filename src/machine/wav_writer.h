// Writes 16-bit mono 44.1 kHz PCM samples to a WAV file.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

class TWavWriter {
  public:
    ~TWavWriter() { Close(); }
    bool Open(const std::string& path); // creates or truncates the file; false on failure
    void Write(const int16_t* samples, int32_t count);
    void Close(); // completes the header and closes
    bool IsOpen() const { return File != nullptr; }

  private:
    void WriteHeader();
    std::FILE* File = nullptr;
    uint32_t DataBytes = 0;
    uint32_t BlocksSinceHeader = 0;
};
