// Parses the queued code lines into the statement list: labels, assignments, ORG, macro
// definitions and invocations, IF/ELSE/ENDIF, WHILE/ENDWHILE, DB/DW and instructions.
//
// Recursive descent over lines in three modes (top level, inside IF, inside WHILE). Labels and
// macros are defined while parsing, so a conditional block does not hide a definition.
#pragma once

struct TAsmRun;

void ParseCodeLines(TAsmRun& run);
