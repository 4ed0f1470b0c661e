// The serial (IEC) bus as the KERNAL's patched routines see it: four operations, each answering
// with a KERNAL status value ($80 device not present, $40 end of information, 2 and 3 time-outs).
// The processor's traps 0-3 call them; the disk drive behind them is device 8.
#pragma once
#include <cstdint>

// A command byte under attention: LISTEN, TALK, UNLISTEN, UNTALK with the device number.
uint8_t BusCommand(uint8_t byte);
// The secondary address byte that follows a command.
uint8_t BusSecondary(uint8_t byte);
// A data byte; last is the end flag of the KERNAL's byte-out routine.
uint8_t BusSendByte(uint8_t byte, bool last);
// Receives one byte into `byte` (0 when nothing could be read).
uint8_t BusReceiveByte(uint8_t& byte);

// Machine reset: the drive forgets its disk and channels and closes the files it holds open.
void ResetDiskDrive();
void CloseDiskFiles();
