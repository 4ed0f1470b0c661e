// The work behind the script natives Assemble, AssembleFile, AssembleToFile and
// AssembleFileToFile: where the source comes from, where the program file goes and which folder
// INCLUDE and INCBIN start from. Each returns 1 on success and 0 on failure (any exception
// included); AssemblerErrors() then holds the messages.
#pragma once
#include <cstdint>
#include <string>

class TQivaStream;

// Loads an assembled program file into the machine: the program loader's LoadProgram(machine, stream, 8).
// The stream is positioned at 0.
using TAssembledProgramLoader = void (*)(TQivaStream& program);

// Source text; on success the program is handed to `load`. Includes start at the program's folder.
int32_t AssembleSourceText(const std::string& source, TAssembledProgramLoader load);
// A source file ("Source file not found" when the name is empty or names no file); as above.
int32_t AssembleSourceFile(const std::string& sourceFileName, TAssembledProgramLoader load);
// Source text into the file `destFileName`, created or truncated. Includes start at the
// program's folder.
int32_t AssembleSourceTextToFile(const std::string& source, const std::string& destFileName);
// A source file into `destFileName`; includes start at the source file's folder.
int32_t AssembleSourceFileToFile(const std::string& sourceFileName, const std::string& destFileName);
