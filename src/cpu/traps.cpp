// The EMU instruction ($F2 n) in ROM: traps 0-3 hand the KERNAL's serial-bus byte routines to the
// machine's bus handler (BusTraps), 4-7 are plain returns, 8-255 go to the script's OpcodeTrap.
#include "cpu/cpu.h"

namespace {
// KERNAL zero page: status byte, serial byte buffer, end-of-transfer flag.
constexpr uint32_t kStatus = 0x90;
constexpr uint32_t kSerialByte = 0x95;
constexpr uint32_t kEndFlag = 0xA3;
// Return instructions in the KERNAL.
constexpr uint16_t kReturn = 0xEDAC;
constexpr uint16_t kReturnAlternate = 0xEDFB;
// Status bit of a device that does not answer.
constexpr uint8_t kDeviceNotPresent = 0x80;
} // namespace

void TCPU::Trap(uint8_t number) {
    uint8_t status = 0;
    switch (number) {
    case 0:
        status =
            BusTraps ? BusTraps->SendByte(Ram[kSerialByte], (Ram[kEndFlag] & 0x80) != 0) : kDeviceNotPresent;
        break;
    case 1: status = BusTraps ? BusTraps->Command(Ram[kSerialByte]) : kDeviceNotPresent; break;
    case 2: status = BusTraps ? BusTraps->Secondary(A) : kDeviceNotPresent; break;
    case 3: {
        if (BusTraps) {
            status = BusTraps->ReceiveByte(A);
        } else {
            A = 0;
            status = kDeviceNotPresent;
        }
        Ram[kStatus] |= status;
        // C is cleared as well, as the KERNAL's byte-in routine does before it returns;
        // BASIC's GET# and INPUT# take a set carry from CHRIN for an error.
        P = uint8_t((P & ~(FlagN | FlagZ | FlagC)) | (A & FlagN) | (A ? 0 : FlagZ));
        PC = kReturn;
        return;
    }
    case 4: PC = kReturnAlternate; return;
    case 5:
    case 6:
    case 7: PC = kReturn; return;
    default:
        // PC stays after the trap instruction.
        if (OpcodeTrap)
            OpcodeTrap(OpcodeTrapContext, number);
        else
            Halted = -1;
        return;
    }
    Ram[kStatus] |= status;
    P &= ~FlagC;
    PC = kReturn;
}
