// The program loader: puts a program file straight into RAM, around the serial bus, as if the
// KERNAL had loaded it, and starts it by typing RUN (at $0801) or SYS address into the keyboard
// buffer. PRG files carry their load address in their first two bytes; P00 files have a 26-byte
// "C64File" container header in front. PSID and RSID tunes go to the tune loader.
//
// Every load resets the machine first and runs it to the BASIC prompt, so the program always
// lands in a freshly started machine.
#pragma once
#include <cstdint>
#include <string>

class TC64Core;
class TQivaStream;

// Resets the machine and runs it, silent and unthrottled, until BASIC waits at its prompt.
void ResetToPrompt(TC64Core& machine);

// The largest file any of the formats can fill memory from: a tune's 124-byte header, its load
// address and 64 KB. A P00 (26-byte header, load address, 64 KB) and a PRG fit too.
inline constexpr int32_t kLargestLoadable = 124 + 2 + 0x10000;

// Opens the file and loads it for device 8. A missing file still resets the machine. A file too
// short to be a program (a load address and one byte) or larger than kLargestLoadable is refused,
// nothing done, with the reason in `problem`.
bool LoadProgramFile(TC64Core& machine, const std::string& fileName, std::string* problem = nullptr);
// Loads program `index` (from 0) of a T64 archive as a PRG. False with the reason in `problem`
// when the archive is damaged or has no such program; a repaired end address of that program is
// described in `repairs`.
bool LoadT64File(TC64Core& machine, const std::string& fileName, int index, std::string* problem = nullptr,
                 std::string* repairs = nullptr);
// The loader proper; does nothing without a stream, or with one larger than kLargestLoadable.
void LoadProgram(TC64Core& machine, TQivaStream* stream, uint8_t device);
// The loader without the reset: places the file into the machine as it stands (normally just
// brought to the prompt) and queues the start.
void PlaceProgram(TC64Core& machine, TQivaStream& stream, uint8_t device);
