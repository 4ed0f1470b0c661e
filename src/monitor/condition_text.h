// Checkpoint conditions as text, VICE's form: "LEFT OP RIGHT" with OP one of == != < > <= >=, each
// side a register (A, X, Y, PC, SP, FL; a leading '.' allowed), a number (hexadecimal, with or
// without '$'; '+' or '#' for decimal, '%' for binary) or a memory byte ("@$D020", "@cpu:D020").
#pragma once
#include <string_view>

#include "monitor/monitor.h"

bool ParseCondition(std::string_view text, TCondition& condition);
