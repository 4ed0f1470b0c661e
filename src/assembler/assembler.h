// The 6502 cross-assembler.
//
// Source text goes in, a program file in the PRG layout comes out: a two-byte load address and
// one contiguous block of the 64 KiB address space. A run goes through fixed stages: read the
// source into lines (source_reader), tokenise the BASIC section (basic_tokeniser), parse the code
// lines into statements (statement_parser), run the ten passes (passes), patch label addresses
// into the BASIC text and write the program file (program_output). Each stage runs only while
// no message has been raised. Messages are text lines ending in CR LF.
#pragma once
#include "assembler/passes.h"
#include "assembler/source_model.h"

#include <memory>
#include <string>

class TQivaStream;

class TAssembler {
  public:
    TAssembler();
    virtual ~TAssembler();
    TAssembler(const TAssembler&) = delete;
    TAssembler& operator=(const TAssembler&) = delete;

    // Base folder back to the program's own folder; flags, texts and the source list emptied.
    void Clear();

    // Assembles SourceText into Output; true when no message was raised.
    bool AssembleSource();

    bool Succeeded = false;
    bool Failed = false;
    std::string ErrorText;
    std::string BaseFolder; // INCLUDE and INCBIN paths are resolved against it
    std::string SourceText;
    std::string SourceName; // the file SourceText was read from, named in messages; empty: in memory
    int64_t LoopWorkLimit = kMaxLoopWork; // work loops may do in one run (passes.h); kept by Clear
    TAssemblerFiles SourceList;
    std::unique_ptr<TQivaStream> Output; // a memory stream
};

// Assembles the whole of `source` and copies the program file into `destination` (empty after a
// failure). Sets the text AssemblerErrors returns. False when either stream is absent. Messages
// name the source by `sourceName`, the file it was read from, or as in-memory text when empty.
bool AssembleStreams(TQivaStream* source, TQivaStream* destination, const std::string& baseFolder,
                     const std::string& sourceName = "");

// The messages of the last AssembleStreams, trimmed; also set by the script natives.
const std::string& AssemblerErrors();
void SetAssemblerErrors(std::string text);

// The folder of the running program file, with a trailing '/'.
std::string ProgramFolder();
