#include "host/host_joysticks.h"

#include <SDL.h>

uint8_t HostJoystickPort[2] = {0xFF, 0xFF};

namespace {

struct THostJoystick {
    SDL_Joystick* Device = nullptr;
    TJoystickThresholds Limits{};
};

THostJoystick joysticks[2];
int joystickCount = 0;

uint32_t AxisPosition(SDL_Joystick* device, int axis) {
    return uint32_t(int32_t(SDL_JoystickGetAxis(device, axis)) + 32768);
}

} // namespace

TJoystickThresholds ThresholdsFromRest(uint32_t x, uint32_t y) {
    return {(x + 1) / 2, (3 * x + 1) / 2, (y + 1) / 2, (3 * y + 1) / 2};
}

uint8_t JoystickPortByte(const TJoystickThresholds& limits, uint32_t x, uint32_t y, bool fire) {
    uint8_t port = 0xFF;
    if (y < limits.YLow) port &= ~0x01;
    if (y > limits.YHigh) port &= ~0x02;
    if (x < limits.XLow) port &= ~0x04;
    if (x > limits.XHigh) port &= ~0x08;
    if (fire) port &= ~0x10;
    return port;
}

void InitHostJoysticks() {
    HostJoystickPort[0] = HostJoystickPort[1] = 0xFF;
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return;
    int devices = SDL_NumJoysticks();
    joystickCount = devices < 0 ? 0 : devices > 2 ? 2 : devices;
    for (int i = 0; i < joystickCount; ++i) {
        THostJoystick& joystick = joysticks[i];
        joystick.Device = SDL_JoystickOpen(i);
        if (!joystick.Device || SDL_JoystickNumAxes(joystick.Device) < 2) continue;
        SDL_JoystickUpdate();
        joystick.Limits =
            ThresholdsFromRest(AxisPosition(joystick.Device, 0), AxisPosition(joystick.Device, 1));
    }
}

void PollHostJoysticks() {
    if (joystickCount == 0) return;
    SDL_JoystickUpdate();
    for (int i = 0; i < joystickCount; ++i) {
        const THostJoystick& joystick = joysticks[i];
        if (!joystick.Device || SDL_JoystickNumAxes(joystick.Device) < 2) continue;
        bool fire = SDL_JoystickNumButtons(joystick.Device) > 0 && SDL_JoystickGetButton(joystick.Device, 0);
        HostJoystickPort[i] = JoystickPortByte(joystick.Limits, AxisPosition(joystick.Device, 0),
                                               AxisPosition(joystick.Device, 1), fire);
    }
}

void CloseHostJoysticks() {
    for (int i = 0; i < joystickCount; ++i) {
        if (joysticks[i].Device) SDL_JoystickClose(joysticks[i].Device);
        joysticks[i] = {};
    }
    joystickCount = 0;
    HostJoystickPort[0] = HostJoystickPort[1] = 0xFF;
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}
