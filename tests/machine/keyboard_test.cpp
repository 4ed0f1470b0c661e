// Host keys on the machine: the keyboard matrix, the keypad joystick and the host commands.
#include <gtest/gtest.h>

#include "cia/cia.h"
#include "common/test_machine.h"
#include "cpu/cpu.h"
#include "machine/key_map.h"
#include "machine/keyboard.h"
#include "machine/sound_output.h"
#include "sound/sid.h"
#include "video/vic.h"

namespace {

THostModifiers heldModifiers;
THostModifiers HeldModifiers() {
    return heldModifiers;
}

struct Keyboard : ::testing::Test {
    TTestMachine t;
    TC64Core& m = *t.Machine;
    void SetUp() override {
        heldModifiers = {};
        SetModifierSource(HeldModifiers);
    }
    void TearDown() override { SetModifierSource(nullptr); }
    void Tap(uint32_t virtualKey, uint32_t lParam = 0) {
        m.KeyDown(lParam, virtualKey);
        m.KeyUp(lParam, virtualKey);
    }
    // What CIA 1 reads on port B with only `row` selected on port A.
    uint8_t ReadRow(int row) {
        m.CIA1->WriteRegister(2, 0xFF);
        m.CIA1->WriteRegister(3, 0x00);
        m.CIA1->WriteRegister(0, uint8_t(~(1u << row)));
        return m.CIA1->ReadRegister(1);
    }
};

TEST_F(Keyboard, HeldKeyPressesOnceAndReachesCia1AtTheFrameEnd) {
    m.KeyDown(0x1E0001, 'A');
    m.KeyDown(0x1E0001, 'A'); // host repeat
    EXPECT_EQ(m.KeyMatrix[1], 0xFB);
    EXPECT_EQ(m.KeyRevMatrix[2], 0xFD);
    EXPECT_EQ(ReadRow(1), 0xFF) << "not before the frame end";
    m.EndFrame();
    EXPECT_EQ(ReadRow(1), 0xFB);
    m.KeyUp(0xC01E0001, 'A');
    EXPECT_EQ(m.KeyMatrix[1], 0xFF) << "one release undoes the repeated presses";
}

TEST_F(Keyboard, ShiftedCodesHoldTheRightShiftAndReleaseByTheModifiersOfTheMoment) {
    m.KeyDown(kKeyExtended, vk::kLeft); // cursor left: CRSR right with SHIFT
    EXPECT_EQ(m.KeyMatrix[0], 0xFB);
    EXPECT_EQ(m.KeyMatrix[6], 0xEF);
    EXPECT_EQ(m.KeyRevMatrix[4], 0xBF);
    m.KeyUp(kKeyExtended, vk::kLeft);
    EXPECT_EQ(m.KeyMatrix[0], 0xFF);
    EXPECT_EQ(m.KeyMatrix[6], 0xFF);

    heldModifiers.CapsLock = true;
    m.KeyDown(0, 'A');
    heldModifiers.CapsLock = false;
    m.KeyUp(0, 'A'); // maps to plain A, which is not held
    EXPECT_EQ(m.KeyMatrix[1], 0xFB);
    EXPECT_EQ(m.KeyMatrix[6], 0xEF);
    m.ReleaseAllKeys();
    EXPECT_EQ(m.KeyMatrix[1], 0xFF);
    EXPECT_EQ(m.KeyMatrix[6], 0xFF);
}

// A character the PC types with Shift and the C64 without (+) releases both SHIFT keys while held; one
// that needs SHIFT (") presses it. Releasing either gives the SHIFT keys back to what is held.
TEST_F(Keyboard, CodesWithAndWithoutShiftPressAndReleaseTheShiftKeysWhileHeld) {
    const int32_t leftShift = MatrixKey(1, 7), plus = MatrixKey(5, 0) | kWithoutShift,
                  quote = MatrixKey(7, 3) | kWithShift;
    InputCodeDown(m, leftShift);
    EXPECT_EQ(m.KeyMatrix[1], 0x7F);
    InputCodeDown(m, plus);
    EXPECT_EQ(m.KeyMatrix[1], 0xFF) << "left SHIFT released under the +";
    EXPECT_EQ(m.KeyMatrix[5], 0xFE);
    EXPECT_EQ(m.KeyRevMatrix[7], 0xFF);
    InputCodeUp(m, plus);
    EXPECT_EQ(m.KeyMatrix[1], 0x7F) << "the held left SHIFT is back";
    EXPECT_EQ(m.KeyRevMatrix[7], 0xFD);
    InputCodeDown(m, quote);
    EXPECT_EQ(m.KeyMatrix[6], 0xEF);
    InputCodeUp(m, leftShift); // Shift let go before the key
    EXPECT_EQ(m.KeyMatrix[6], 0xEF) << "the quote keeps its SHIFT";
    EXPECT_EQ(m.KeyMatrix[1], 0xFF);
    InputCodeUp(m, quote);

    // The window lets the machine see the SHIFT keys change before the key: only when they do change.
    EXPECT_FALSE(MatrixShiftFirst(m, plus)) << "no SHIFT held: nothing to release first";
    EXPECT_EQ(m.KeyMatrix[5], 0xFF) << "the key is not pressed by it";
    InputCodeDown(m, leftShift);
    m.EndFrame();
    EXPECT_TRUE(MatrixShiftFirst(m, plus));
    EXPECT_EQ(m.KeyMatrix[1], 0xFF);
    EXPECT_EQ(m.KeyMatrix[5], 0xFF);
    EXPECT_TRUE(m.KeyChangeUnseen);
    MatrixKeyDown(m, plus);
    EXPECT_EQ(m.KeyMatrix[5], 0xFE);
    EXPECT_EQ(m.KeyMatrix[1], 0xFF);
    InputCodeUp(m, plus);
    InputCodeUp(m, leftShift);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(m.KeyMatrix[i], 0xFF) << "row " << i;
        EXPECT_EQ(m.KeyRevMatrix[i], 0xFF) << "column " << i;
    }
}

TEST_F(Keyboard, KeypadJoystickReplacesOppositeDirectionsAndReachesThePortAtFrameEnd) {
    m.KeyDown(0, vk::kNumpad0 + 8); // up
    EXPECT_EQ(m.KeyboardJoystick, 0xFEu);
    m.KeyDown(0, vk::kNumpad0 + 2); // down while up is held: down only
    EXPECT_EQ(m.KeyboardJoystick, 0xFDu);
    m.KeyUp(0, vk::kNumpad0 + 8); // sets the up bit, already set
    EXPECT_EQ(m.KeyboardJoystick, 0xFDu);
    m.KeyDown(0, vk::kNumpad0); // fire
    EXPECT_EQ(m.KeyboardJoystick, 0xEDu);
    m.KeyDown(0, vk::kNumpad0 + 7); // up-left
    EXPECT_EQ(m.KeyboardJoystick, 0xEAu);
    m.KeyDown(0, vk::kNumpad0 + 5); // centre
    EXPECT_EQ(m.KeyboardJoystick, 0xEFu);
    m.KeyDown(0, vk::kNumpad0 + 6); // right
    m.EndFrame();
    EXPECT_EQ(m.CIA1->JoystickB, 0xE7) << "control port 1 by default";
    Tap(vk::kDecimal); // port swap
    m.EndFrame();
    EXPECT_EQ(m.CIA1->JoystickA, 0xE7);
    EXPECT_EQ(m.CIA1->JoystickB, 0xE7) << "the other port keeps its last value";
    m.KeyUp(0, vk::kNumpad0 + 6);
    m.KeyUp(0, vk::kNumpad0);
    EXPECT_EQ(m.KeyboardJoystick, 0xFFu);
}

TEST_F(Keyboard, PauseBlocksResetAndInterruptKeys) {
    Tap(vk::kPause);
    EXPECT_EQ(m.Paused, 1);
    t.Cpu->PC = 0x2000;
    Tap(vk::kF1 + 11); // F12: reset
    EXPECT_EQ(t.Cpu->PC, 0x2000);
    Tap(vk::kF1 + 9); // F10: RESTORE
    EXPECT_FALSE(m.CIA2->InterruptActive());
    Tap(vk::kPause);
    EXPECT_EQ(m.Paused, 0);
    Tap(vk::kF1 + 9);
    EXPECT_TRUE(m.CIA2->InterruptActive());
    heldModifiers.Shift = true;
    Tap(vk::kF1 + 9); // Shift+F10: IRQ
    EXPECT_TRUE(m.CIA1->InterruptActive());
    heldModifiers.Shift = false;
    Tap(vk::kF1 + 11);
    EXPECT_EQ(t.Cpu->PC, kTestCode) << "reset from the vector";
}

TEST_F(Keyboard, FrameSkipSoundAndThrottlingKeys) {
    Tap(vk::kF1 + 10); // F11
    EXPECT_EQ(m.VIC->FrameSkipRate, 50u);
    Tap(vk::kAdd);
    EXPECT_EQ(m.VIC->FrameSkipRate, 51u);
    Tap(vk::kF1 + 10);
    EXPECT_EQ(m.VIC->FrameSkipRate, 50u) << "any rate but 50 toggles to 50";
    Tap(vk::kF1 + 10);
    EXPECT_EQ(m.VIC->FrameSkipRate, 1u);
    Tap(vk::kSubtract);
    EXPECT_EQ(m.VIC->FrameSkipRate, 1u) << "not below 1";
    m.VIC->SetFrameSkip(1000);
    Tap(vk::kAdd);
    EXPECT_EQ(m.VIC->FrameSkipRate, 1000u) << "not above 1000";

    heldModifiers.Shift = true;
    bool sound = m.SID->SoundGeneration, throttle = m.Sound->SpeedThrottling;
    Tap(vk::kF1 + 10);
    Tap(vk::kF1 + 11);
    EXPECT_NE(m.SID->SoundGeneration, sound);
    EXPECT_NE(m.Sound->SpeedThrottling, throttle);
}

int closeRequests = 0;

TEST_F(Keyboard, AltF4ClosesWhilePlainF4TypesF3WithShift) {
    m.Commands.CloseWindow = [] { ++closeRequests; };
    m.KeyDown(0, vk::kF1 + 3);
    EXPECT_EQ(m.KeyMatrix[0], 0xDF);
    EXPECT_EQ(m.KeyMatrix[6], 0xEF);
    m.KeyUp(0, vk::kF1 + 3);
    heldModifiers.Alt = true;
    Tap(vk::kF1 + 3);
    EXPECT_EQ(closeRequests, 1);
    EXPECT_EQ(m.KeyMatrix[0], 0xFF);
    m.Commands.CloseWindow = nullptr;
}

int monitorRequests = 0, openRequests = 0;

TEST_F(Keyboard, ShiftF9StopsInTheMonitorWhilePlainF9OpensAFile) {
    m.Commands.Monitor = [] { ++monitorRequests; };
    m.Commands.OpenFile = [] { ++openRequests; };
    Tap(vk::kF1 + 8);
    EXPECT_EQ(openRequests, 1);
    EXPECT_EQ(monitorRequests, 0);
    heldModifiers.Shift = true;
    Tap(vk::kF1 + 8);
    EXPECT_EQ(openRequests, 1);
    EXPECT_EQ(monitorRequests, 1);
    m.Commands.Monitor = nullptr;
    m.Commands.OpenFile = nullptr;
}

} // namespace
