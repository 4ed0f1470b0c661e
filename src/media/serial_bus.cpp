// Until the drive is attached to the bus, every transaction finds no device.
#include "media/serial_bus.h"

namespace {
constexpr uint8_t kDeviceNotPresent = 0x80;
}

uint8_t BusCommand(uint8_t) {
    return kDeviceNotPresent;
}
uint8_t BusSecondary(uint8_t) {
    return kDeviceNotPresent;
}
uint8_t BusSendByte(uint8_t, bool) {
    return kDeviceNotPresent;
}
uint8_t BusReceiveByte(uint8_t& byte) {
    byte = 0;
    return kDeviceNotPresent;
}

void ResetDiskDrive() {}
void CloseDiskFiles() {}
