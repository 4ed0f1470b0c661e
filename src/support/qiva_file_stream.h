// TQivaFileStream: the stream interface over an open file.
//
// Reads and writes go to the file at its current position; Seek never moves past the end and
// never extends the file. Every failed file operation reports 0. The memory fields of the base
// class hold no data here: Clear (and so SetText and Assign) touches neither the file's contents
// nor its position, so writing through them overwrites without truncating. Open with
// kCreateNew for an empty file.
#pragma once
#include "support/qiva_stream.h"

#include <string>

class TQivaFileStream : public TQivaStream {
  public:
    enum TOpenMode {
        kOpenOrCreate, // open an existing file for reading and writing (read-only if that is all
                       // its permissions give), else create it empty
        kCreateNew,    // create the file, truncating an existing one
    };

    explicit TQivaFileStream(const std::string& fileName, TOpenMode mode = kOpenOrCreate);
    ~TQivaFileStream() override;

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int32_t Seek(int32_t position) override;
    int32_t Position() override;
    int32_t Size() override;

    bool IsOpen() const { return Descriptor >= 0; }

  private:
    int Descriptor = -1;
};
