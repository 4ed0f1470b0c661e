#include "media/serial_bus.h"

#include "media/bus_status.h"
#include "media/disk_drive.h"

namespace {
constexpr uint8_t kListen = 0x20, kUnlisten = 0x30, kTalk = 0x40, kUntalk = 0x50;
constexpr uint8_t kData = 0x60, kClose = 0xE0, kOpen = 0xF0;
constexpr uint8_t kDiskDevice = 8;
} // namespace

// LISTEN and TALK carry a device number of 0-30 in their low five bits; device 31 makes them
// UNLISTEN ($3F) and UNTALK ($5F).
uint8_t TSerialBus::Command(uint8_t byte) {
    const uint8_t device = byte & 0x1F;
    LastCommand = byte & 0xE0;
    if (device == 0x1F && (LastCommand == kListen || LastCommand == kTalk))
        LastCommand = LastCommand == kListen ? kUnlisten : kUntalk;
    Device = device;
    switch (LastCommand) {
    case kListen:
    case kTalk: return Device == kDiskDevice ? bus::kOk : bus::kNotPresent;
    case kUnlisten:
    case kUntalk: return bus::kOk;
    default: return bus::kBadState;
    }
}

uint8_t TSerialBus::Secondary(uint8_t byte) {
    if (Device != kDiskDevice) return bus::kBadState;
    LastSecondary = byte & 0xF0;
    Channel = byte & 0x0F;
    if (LastCommand == kListen) {
        switch (LastSecondary) {
        case kData: return bus::kOk;
        case kClose: Drive.CloseChannel(Channel); return bus::kOk;
        case kOpen:
            if (Channel == TDiskDrive::kCommandChannel)
                Drive.CommandString.clear();
            else
                FileName.clear();
            return bus::kOk;
        default: return bus::kBadState;
        }
    }
    if (LastCommand == kTalk) return LastSecondary == kData ? bus::kOk : bus::kBadState;
    return bus::kBadState;
}

uint8_t TSerialBus::SendByte(uint8_t byte, bool last) {
    if (Device != kDiskDevice || LastCommand != kListen) return bus::kBadState;
    switch (LastSecondary) {
    case kData: return Drive.WriteChannel(Channel, byte, last);
    case kOpen:
        if (Channel == TDiskDrive::kCommandChannel) {
            Drive.CommandString += char(byte);
            if (last) Drive.ExecuteCommand();
            return bus::kOk;
        }
        FileName += char(byte);
        if (!last) return bus::kOk;
        if (!Drive.DiskReady()) return bus::kNotPresent;
        return Drive.Open(Channel, FileName);
    default: return bus::kBadState;
    }
}

uint8_t TSerialBus::ReceiveByte(uint8_t& byte) {
    uint8_t status = bus::kBadState;
    byte = 0; // stays 0 when no byte is delivered
    if (Device == kDiskDevice && LastCommand == kTalk && LastSecondary == kData)
        status = Drive.ReadChannel(Channel, byte);
    if (status == bus::kBadState) byte = 0;
    return status;
}
