// Puts a TAP image into the machine's cassette deck (rewound, PLAY up) or takes it out. The
// machine is not reset: a program at the prompt types LOAD and the user presses PLAY.
#pragma once
#include <string>

class TC64Core;

// False with the reason in `problem` ("game.tap is a damaged TAP image: ..."); the deck keeps what
// it held. A data size in the header larger than the file is repaired, with a message in `repair`.
bool AttachTape(TC64Core& machine, const std::string& fileName, std::string& problem,
                std::string* repair = nullptr);
void DetachTape(TC64Core& machine);
// The autostart: the tape goes in, the machine is reset to the prompt, PLAY is pressed and LOAD and
// RUN are typed.
bool StartTape(TC64Core& machine, const std::string& fileName, std::string& problem,
               std::string* repair = nullptr);
