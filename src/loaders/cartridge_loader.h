// Puts a cartridge image into the machine's expansion port and resets the machine, or takes the
// cartridge out again (also with a reset).
#pragma once
#include <string>

class TC64Core;

// False with the reason in `problem` ("game.crt is a damaged cartridge image: ...", or one naming
// the hardware type that is not emulated); the machine is then left as it was.
bool AttachCartridge(TC64Core& machine, const std::string& fileName, std::string& problem);
void DetachCartridge(TC64Core& machine);
// Writes the cartridge, with what its flash chips were given since, as a CRT image. False with the
// reason when the port is empty or the file cannot be written.
bool SaveCartridge(TC64Core& machine, const std::string& fileName, std::string& problem);
