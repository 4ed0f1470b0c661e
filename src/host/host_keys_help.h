// The host keys of the window, as --help lists them (the README has the same table).
#pragma once
#include <string>

// Lines of "  KEY  what it does", ending in a line end.
std::string HostKeysHelp();
