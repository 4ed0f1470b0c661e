// The serial (IEC) bus as the KERNAL's patched routines see it: four operations, each answering
// with a KERNAL status value (media/bus_status.h). The processor's traps 0-3 call them (each machine
// wires its own bus to its processor); the only device is 8, the disk drive the bus is made with.
// No bus line is emulated: the bus only tracks which device and channel the KERNAL addresses, and
// gathers the names sent with an open.
#pragma once
#include <cstdint>
#include <string>

class TDiskDrive;

class TSerialBus {
  public:
    explicit TSerialBus(TDiskDrive& drive) : Drive(drive) {}

    uint8_t Command(uint8_t byte);
    uint8_t Secondary(uint8_t byte);
    uint8_t SendByte(uint8_t byte, bool last);
    uint8_t ReceiveByte(uint8_t& byte);

    uint8_t LastCommand = 0;   // $20 LISTEN, $30 UNLISTEN, $40 TALK, $50 UNTALK
    uint8_t Device = 0;        // device number of the last command (31 after UNLISTEN, UNTALK)
    uint8_t LastSecondary = 0; // $60 data, $E0 close, $F0 open
    uint8_t Channel = 0;       // low nibble of the last secondary address
    std::string FileName;      // name being sent with an open (channels other than 15)

  private:
    TDiskDrive& Drive;
};
