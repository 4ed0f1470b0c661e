// zantrix --pack IN OUT and --unpack IN OUT: the compressed block format of the script cache and
// archive on plain files (a 32-bit little-endian size, then the aPLib bit stream; --unpack also
// takes the "AP32" header), so that outside tools can check it.
//
// Messages go to standard error. OUT is written only when the whole input was processed: a damaged
// block leaves an earlier OUT as it was.
#pragma once
#include <string>

// Exit status: 0 when OUT was written, 1 otherwise.
int RunPackCommand(bool unpack, const std::string& inputPath, const std::string& outputPath);
