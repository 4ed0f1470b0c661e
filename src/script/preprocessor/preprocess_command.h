// zantrix --preprocess FILE: the preprocessed text of a script, for people writing scripts.
//
// The file is read as the engine reads a script, except that its name keeps its folder, so quoted
// includes are found next to it first. The output text goes to standard output with the low 8 bits
// of each code point; an error or a warning goes to standard error as one line.
#pragma once
#include <string>

// Exit status: 0 when the whole file was preprocessed, 1 after an error or warning (or an unreadable
// file).
int RunPreprocessCommand(const std::string& path);
