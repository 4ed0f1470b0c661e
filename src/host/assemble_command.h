// zantrix --assemble SOURCE [-o OUT]: assembles a 6502 source file into a program file.
//
// INCLUDE and INCBIN paths are resolved against the source file's folder. The assembler's
// messages go to standard error; the program file is written only when the source assembled
// without a message, so a failed run leaves an earlier OUT as it was. Without -o the program
// file is SOURCE with the extension ".prg".
#pragma once
#include <string>

// Exit status: 0 when the program file was written, 1 otherwise.
int RunAssembleCommand(const std::string& sourcePath, const std::string& outputPath);
