// The BASIC section: lines of BASIC text stored at $0801 as the C64's BASIC stores them (link,
// line number, tokenised text, zero), and the late patching of label addresses into that text.
//
// "@NAME" in a BASIC line leaves five digits that receive the address of the label NAME after
// the passes, so 10 SYS @START starts the machine code wherever it ends up.
#pragma once
#include <string_view>

struct TAsmRun;

// The 76 keywords in token order; the keyword at position i is token $80 + i.
extern const std::string_view kBasicKeywords[76];

// Consumes the BASIC-line queue (only when the program starts at $0801) and sets the address at
// which the passes begin.
void TokeniseBasic(TAsmRun& run);

// Writes the label addresses into the places the BASIC text left for them.
void ResolveReferences(TAsmRun& run);
