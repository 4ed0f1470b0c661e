#include "machine/c64_core.h"

#include <cstring>
#include <string>

#include "cia/cia.h"
#include "cpu/cpu.h"
#include "host/host_joysticks.h"
#include "machine/pla.h"
#include "media/disk_drive.h"
#include "media/serial_bus.h"
#include "sound/sid.h"
#include "support/file_handles.h"
#include "support/low_memory.h"
#include "video/vic.h"

TC64Core* C64 = nullptr;

namespace {
// KERNAL patches applied at every reset: the serial-bus byte routines become traps 0-3, their
// helpers return at once, the tape loader traps to the script, and BASIC's default device is 8.
struct TKernalPatch {
    uint16_t Address;
    uint8_t Length;
    uint8_t Bytes[2];
};
constexpr TKernalPatch kKernalPatches[] = {
    {0xED40, 2, {0xF2, 0x00}}, {0xED23, 2, {0xF2, 0x01}}, {0xED36, 2, {0xF2, 0x02}},
    {0xEE13, 2, {0xF2, 0x03}}, {0xEDEF, 1, {0x60}},       {0xEDBE, 1, {0x60}},
    {0xEDCC, 1, {0x60}},       {0xEE03, 1, {0x60}},       {0xF841, 2, {0xF2, 0x43}},
    {0xE1DA, 1, {0x08}},
};
} // namespace

TC64Core::TC64Core(const TRomImages& pristine) : Pristine(pristine) {
    std::memcpy(BasicRom, Pristine.Basic, sizeof BasicRom);
    std::memcpy(CharacterRom, Pristine.Characters, sizeof CharacterRom);
    std::memcpy(KernalRom, Pristine.Kernal, sizeof KernalRom);
    std::memset(KeyMatrix, 0xFF, sizeof KeyMatrix);
    std::memset(KeyRevMatrix, 0xFF, sizeof KeyRevMatrix);
    C64 = this;
    CPU = LowNew<TCPU>(this);
    VIC = LowNew<TVIC>();
    // The video chip sees RAM and the character ROM copy through the PLA's video row, and ends
    // every frame with the machine's frame-end work.
    BuildPLATables();
    if (VIC && CPU)
        VIC->Connect(CPU->Ram, CharacterRom, reinterpret_cast<const uint8_t*>(&PLAVideoRow[0][0]));
    if (VIC) {
        VIC->FrameEndHook = [](void* machine) { static_cast<TC64Core*>(machine)->EndFrame(); };
        VIC->FrameEndContext = this;
    }
    CIA1 = LowNew<TCIA1>(VIC);
    CIA2 = LowNew<TCIA2>(VIC);
    SID = LowNew<TSID>();
}

TC64Core::~TC64Core() {
    LowDelete(CPU);
    LowDelete(SID);
    LowDelete(CIA2);
    LowDelete(CIA1);
    LowDelete(VIC);
    if (C64 == this) C64 = nullptr;
}

TC64Core* CreateMachine(const TRomImages& pristine) {
    TC64Core* machine = LowNew<TC64Core>(pristine);
    if (machine && (!machine->CPU || !machine->VIC || !machine->CIA1 || !machine->CIA2 || !machine->SID)) {
        LowDelete(machine);
        return nullptr;
    }
    return machine;
}

void DestroyMachine(TC64Core* machine) {
    LowDelete(machine);
}

void TC64Core::Reset() {
    ReleaseAllKeys();
    // The drive resets with the computer (the serial bus carries the reset line): its channels and
    // status start afresh, but the disk stays in it.
    TDiskDrive& drive = TheDiskDrive();
    std::string disk = drive.Image.IsOpen() ? drive.ImageName : std::string();
    ResetDiskDrive();

    std::memcpy(BasicRom, Pristine.Basic, sizeof BasicRom);
    std::memcpy(CharacterRom, Pristine.Characters, sizeof CharacterRom);
    std::memcpy(KernalRom, Pristine.Kernal, sizeof KernalRom);

    // Power-on pattern: 64 bytes of $00, 64 of $FF, alternating.
    for (uint32_t a = 0; a < 65536; a++)
        CPU->Ram[a] = (a & 0x40) ? 0xFF : 0x00;
    CPU->BuildMemoryHandlers();
    CPU->Reset();

    SID->Reset();
    VIC->Reset();
    CIA1->Reset();
    CIA2->Reset();
    LineBudget = 0;
    // Files the disk emulation still holds open.
    for (uint32_t handle = 1; handle <= 0xFFFF; handle++)
        HandleClose(uint16_t(handle));
    if (!disk.empty()) {
        drive.ImageName = disk;
        if (!drive.AttachDisk()) drive.ImageName.clear(); // gone meanwhile: the next access asks
    }

    for (const TKernalPatch& p : kKernalPatches)
        for (uint32_t i = 0; i < p.Length; i++)
            KernalRom[(p.Address + i) & 0x1FFF] = p.Bytes[i];
}

void TC64Core::RunLine() {
    if (Paused) return;
    const int32_t previous = LineBudget;
    LineBudget = CPU->Execute(previous);
    SID->AddCycles(previous - LineBudget);
    const bool halted = CPU->Halted != 0;
    if (LineBudget >= 0) {
        if (!halted) return; // stopped early: the next call continues this line
        // A halted processor uses no cycles, but the video chip and the rest of the machine go on.
        SID->AddCycles(LineBudget);
        LineBudget = 0;
    }

    const int32_t granted = VIC->StepLine();
    LineBudget += granted;
    // The sound chip runs on the system clock: the cycles the video chip takes from the
    // processor on bad lines and for sprites pass for it too, so a frame is 312 full lines of sound.
    if (granted < VIC->RasterLineCycles) SID->AddCycles(VIC->RasterLineCycles - granted);
    // The CIAs run on the system clock too: every cycle of the line, whoever used it.
    CIA1->Step(VIC->RasterLineCycles);
    CIA2->Step(VIC->RasterLineCycles);

    // One interrupt per line end: CIA 2 drives the NMI, CIA 1 and the video chip the IRQ. A halted
    // processor takes none; the requests stay pending.
    if (halted) return;
    if (CIA2->InterruptRequest) {
        const int32_t n = CPU->TriggerNMI();
        if (n > 0) {
            CIA2->InterruptRequest = 0;
            LineBudget -= n;
        }
    } else if (CIA1->InterruptRequest || VIC->InterruptRequest) {
        const int32_t n = CPU->TriggerIRQ();
        if (n > 0) {
            CIA1->InterruptRequest = 0;
            VIC->InterruptRequest = 0;
            LineBudget -= n;
        }
    }
}

void TC64Core::EndFrame() {
    // Joystick hand-over: the keyboard joystick drives port B (control port 1) or, swapped, port A.
    PollHostJoysticks();
    if (PortSwap == 0)
        CIA1->JoystickB = uint8_t(HostJoystickPort[1] & KeyboardJoystick);
    else
        CIA1->JoystickA = uint8_t(HostJoystickPort[0] & KeyboardJoystick);
    std::memcpy(CIA1->KeyRows, KeyMatrix, sizeof KeyMatrix);
    std::memcpy(CIA1->KeyColumns, KeyRevMatrix, sizeof KeyRevMatrix);
    KeyChangeUnseen = 0;

    CIA1->StepClock();
    CIA2->StepClock();
    // Sound paces the emulation only while the video chip runs with standard timing.
    SID->StandardTiming = VIC->RasterLineCycles == 63 && VIC->BadLineCycles == 23;
    SID->FinishFrame();
}

void TC64Core::RaiseVICInterrupt() {
    VIC->InterruptRequest = 1;
}
void TC64Core::RaiseCIA1Interrupt() {
    CIA1->InterruptRequest = 1;
}
void TC64Core::RaiseCIA2Interrupt() {
    CIA2->InterruptRequest = 1;
}
