#include "machine/c64_core.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cartridge/cartridge.h"
#include "cia/cia.h"
#include "cpu/cpu.h"
#include "drive/drive1541.h"
#include "machine/memory_map.h"
#include "machine/sound_output.h"
#include "media/disk_drive.h"
#include "media/serial_bus.h"
#include "pla/pla.h"
#include "sound/sid.h"
#include "support/low_memory.h"
#include "video/vic.h"

TC64Core* C64 = nullptr;

namespace {
// KERNAL patches applied at every reset: the serial-bus byte routines become traps 0-3, their
// helpers return at once, the tape loader traps to the script, and BASIC's default device is 8.
// The serial ones are left out while the true drive is on the bus, the tape ones while a tape is in
// the deck: the KERNAL then reads it itself, and LOAD without a device reads the tape, as it does
// on the real machine.
enum class TPatch : uint8_t { Serial, Tape };
struct TKernalPatch {
    uint16_t Address;
    uint8_t Length;
    uint8_t Bytes[2];
    TPatch Group;
};
constexpr TKernalPatch kKernalPatches[] = {
    {0xED40, 2, {0xF2, 0x00}, TPatch::Serial}, {0xED23, 2, {0xF2, 0x01}, TPatch::Serial},
    {0xED36, 2, {0xF2, 0x02}, TPatch::Serial}, {0xEE13, 2, {0xF2, 0x03}, TPatch::Serial},
    {0xEDEF, 1, {0x60}, TPatch::Serial},       {0xEDBE, 1, {0x60}, TPatch::Serial},
    {0xEDCC, 1, {0x60}, TPatch::Serial},       {0xEE03, 1, {0x60}, TPatch::Serial},
    {0xF841, 2, {0xF2, 0x43}, TPatch::Tape},   {0xE1DA, 1, {0x08}, TPatch::Tape},
};

} // namespace

// Traps 0-3 reach the machine's serial bus in front of its disk drive.
class TSerialBusTraps final : public TBusTrapHandler {
  public:
    explicit TSerialBusTraps(TSerialBus& bus) : Bus(bus) {}
    uint8_t Command(uint8_t byte) override { return Bus.Command(byte); }
    uint8_t Secondary(uint8_t byte) override { return Bus.Secondary(byte); }
    uint8_t SendByte(uint8_t byte, bool last) override { return Bus.SendByte(byte, last); }
    uint8_t ReceiveByte(uint8_t& byte) override { return Bus.ReceiveByte(byte); }

  private:
    TSerialBus& Bus;
};

TC64Core::TC64Core(const TRomImages& pristine) : Pristine(pristine) {
    std::memcpy(BasicRom, Pristine.Basic, sizeof BasicRom);
    std::memcpy(CharacterRom, Pristine.Characters, sizeof CharacterRom);
    std::memcpy(KernalRom, Pristine.Kernal, sizeof KernalRom);
    std::memset(KeyMatrix, 0xFF, sizeof KeyMatrix);
    std::memset(KeyRevMatrix, 0xFF, sizeof KeyRevMatrix);
    CPU = LowNew<TCPU>();
    VIC = LowNew<TVIC>();
    // The video chip sees RAM and the character ROM copy through the PLA's video row.
    BuildPLATables();
    if (VIC && CPU)
        VIC->Connect(CPU->Ram, CharacterRom, reinterpret_cast<const uint8_t*>(&PLAVideoRow[0][0]));
    CIA1 = LowNew<TCIA1>();
    CIA2 = LowNew<TCIA2>();
    SID = LowNew<TSID>();
    if (CPU) {
        Memory = new TMemoryMap(*this);
        BusTraps = new TSerialBusTraps(Bus);
        CPU->BusTraps = BusTraps;
        CPU->Resolver = Memory;
        // CIA 1's output and the video chip's request drive the IRQ line.
        if (CIA1 && VIC) {
            CPU->IrqLines[0] = &CIA1->Core.InterruptRequest;
            CPU->IrqLines[1] = &VIC->InterruptRequest;
        }
    }
    if (SID) {
        Sound = new TSoundOutput(*SID);
        SID->Sink = Sound;
    }
}

TC64Core::~TC64Core() {
    delete TrueDrive;
    delete Sound;
    delete Memory;
    delete BusTraps;
    LowDelete(CPU);
    LowDelete(SID);
    LowDelete(CIA2);
    LowDelete(CIA1);
    LowDelete(VIC);
}

TC64Core* CreateMachine(const TRomImages& pristine) {
    TC64Core* machine = LowNew<TC64Core>(pristine);
    if (machine && (!machine->CPU || !machine->VIC || !machine->CIA1 || !machine->CIA2 || !machine->SID ||
                    !machine->Memory || !machine->Sound)) {
        LowDelete(machine);
        return nullptr;
    }
    if (machine) C64 = machine;
    return machine;
}

void DestroyMachine(TC64Core* machine) {
    if (C64 == machine) C64 = nullptr;
    LowDelete(machine);
}

void TC64Core::Reset() {
    ReleaseAllKeys();
    Tune.Playing = false; // the machine starts afresh: no driver plays any more
    // The drive resets with the computer (the serial bus carries the reset line): its channels and
    // status start afresh, but the disk stays in it.
    TDiskDrive& drive = Drive;
    if (TrueDrive) TrueDrive->FlushDisk(); // before the image is closed and opened anew
    std::string disk = drive.Image.IsOpen() || drive.G64.IsOpen() ? drive.ImageName : std::string();
    drive.ResetDrive();

    std::memcpy(BasicRom, Pristine.Basic, sizeof BasicRom);
    std::memcpy(CharacterRom, Pristine.Characters, sizeof CharacterRom);
    std::memcpy(KernalRom, Pristine.Kernal, sizeof KernalRom);

    // Power-on pattern: 64 bytes of $00, 64 of $FF, alternating.
    for (uint32_t a = 0; a < 65536; a++)
        CPU->Ram[a] = (a & 0x40) ? 0xFF : 0x00;
    Memory->BuildMemoryHandlers();
    CPU->Reset();

    SID->Reset();
    Sound->ResetPacing();
    VIC->Reset();
    // The CIAs reset in the current cycle of the system clock.
    CIA1->AdvanceTo(Cycle());
    CIA1->Reset();
    CIA2->AdvanceTo(Cycle());
    CIA2->Reset();
    LineBudget = 0;
    DMAPending = false;
    BankSeen = 0; // the video chip's reset selects bank 0, as CIA 2's does
    LightPenSeen = CIA1->LightPenChanges;
    NmiEdgesSeen = CIA2->Core.Edges;
    DueStale = true;
    // The drive's reset closed its own image (and nothing else); the disk goes back in.
    if (!disk.empty()) {
        drive.ImageName = disk;
        if (!drive.AttachDisk()) drive.ImageName.clear(); // gone meanwhile: the next access asks
    }

    PatchKernal();
    if (TrueDrive) {
        TrueDrive->Reset();
        TrueDrive->SetTime(Cycle());
        TrueDrive->SetComputerPort(uint8_t(~CIA2->DDRA | CIA2->PRA));
        CIA2->SerialLines = TrueDrive->ComputerInputs();
    }
}

void TC64Core::PatchKernal() {
    for (const TKernalPatch& p : kKernalPatches) {
        const bool left =
            (p.Group == TPatch::Serial && TrueDrive) || (p.Group == TPatch::Tape && Tape.Loaded());
        for (uint32_t i = 0; i < p.Length; i++) {
            const uint32_t at = (p.Address + i) & 0x1FFF;
            KernalRom[at] = left ? Pristine.Kernal[at] : p.Bytes[i];
        }
    }
}

// --- Cassette port ---

void TC64Core::InsertTape(std::vector<uint32_t> pulses, std::string name) {
    Tape.Eject(Cycle());
    Tape.Insert(std::move(pulses), std::move(name));
    TapeChanged();
    PatchKernal();
    CPU->InvalidateAll(); // translations of the patched tape routine are stale
}

void TC64Core::EjectTape() {
    if (!Tape.Loaded()) return;
    FeedTape(Cycle());
    Tape.Eject(Cycle());
    TapeChanged();
    PatchKernal();
    CPU->InvalidateAll();
}

void TC64Core::PressPlay() {
    Tape.Play(Cycle());
    TapeChanged();
}

void TC64Core::StopTape() {
    FeedTape(Cycle());
    Tape.Stop(Cycle());
    TapeChanged();
}

void TC64Core::RewindTape() {
    FeedTape(Cycle());
    Tape.Rewind(Cycle());
    TapeChanged();
}

void TC64Core::SetTapeMotor(bool on) {
    if (!CIA1) return;
    const int64_t now = Cycle();
    if (Tape.NextEdge <= now) FeedTape(now);
    Tape.SetMotor(on, now);
    TapeChanged();
}

// The next edge goes to CIA 1 (it may bring an interrupt forward) and the sense line to the port.
void TC64Core::TapeChanged() {
    CIA1->Core.FlagAt = Tape.NextEdge;
    CIAChanged();
    const bool senseLow = !(CPU->PortValue & 0x10);
    if (senseLow != Tape.SenseLow() && !(CPU->PortDirection & 0x10)) Memory->PortUpdate();
}

bool TC64Core::FeedTape(int64_t cycle) {
    bool fed = false;
    TCIACore& cia = CIA1->Core;
    while (Tape.NextEdge <= cycle) {
        const int64_t edge = Tape.NextEdge;
        if (cia.Time >= edge) {
            cia.Latch(TCIA::kFlag); // the chip ran past it already: it latches now
        } else {
            cia.FlagAt = edge;
            cia.RunTo(edge);
        }
        Tape.EdgePassed();
        fed = true;
    }
    cia.FlagAt = Tape.NextEdge;
    if (fed) ++CIA1->Changes;
    return fed;
}

bool TC64Core::AttachTrueDrive(const TDriveRomImage& rom) {
    if (TrueDrive) return true;
    TrueDrive = new TDrive1541(rom);
    if (!TrueDrive->Cpu) {
        DetachTrueDrive();
        return false;
    }
    TrueDrive->InsertDisk(&Drive.Image, &Drive.G64, &Drive.DiskChanges);
    Drive.AcceptsG64 = true;
    TrueDrive->SetTime(Cycle());
    TrueDrive->SetComputerPort(uint8_t(~CIA2->DDRA | CIA2->PRA));
    CIA2->SerialLines = TrueDrive->ComputerInputs();
    PatchKernal();
    CPU->InvalidateAll(); // translations of the patched KERNAL routines are stale
    return true;
}

bool TC64Core::SetDriveMode(int mode) {
    if (mode < 0 || mode > 2 || (mode != 0 && !DriveRomFound)) return false;
    AutoDrive = mode == 2;
    if (mode != 1) {
        DetachTrueDrive();
        return true;
    }
    return AttachTrueDrive(DriveRom);
}

void TC64Core::TakeOverDisk(int64_t now) {
    if (Drive.DriveCodeStart >= 0) return TakeOverDriveCode();
    // A disk only the true drive reads, or a program on the bus's lines: the drive starts up on the
    // spot with the lines released, as if it had been on all along, then sees them as they are.
    if (!AttachTrueDrive(DriveRom)) return;
    TrueDrive->SetComputerPort(0x07);
    TrueDrive->Boot();
    TrueDrive->SetTime(now);
    TrueDrive->SetComputerPort(uint8_t(~CIA2->DDRA | CIA2->PRA));
    CIA2->SerialLines = TrueDrive->ComputerInputs();
}

void TC64Core::TakeOverDriveCode() {
    const int32_t start = Drive.DriveCodeStart;
    Drive.DriveCodeStart = -1;
    if (!AttachTrueDrive(DriveRom)) return;
    TrueDrive->RunSentCode(Drive.DriveMemory, Drive.DriveMemoryWritten, uint16_t(start));
    TrueDrive->SetTime(LineEnd);
}

void TC64Core::DetachTrueDrive() {
    // A G64 stays in only where the true drive may take over again.
    Drive.AcceptsG64 = AutoDrive;
    if (!AutoDrive && Drive.G64.IsOpen()) Drive.DetachDisk();
    if (!TrueDrive) return;
    delete TrueDrive; // writes back what it wrote
    TrueDrive = nullptr;
    CIA2->SerialLines = 0;
    PatchKernal();
    CPU->InvalidateAll();
}

int64_t TC64Core::Cycle() const {
    // An access happens in the last cycle the instruction has paid for.
    const int32_t left = Running ? CPU->RunBudget + BudgetShift : LineBudget;
    return LineEnd - left - 1;
}

namespace {
// How far ahead a CIA's next interrupt is looked for; past it the machine looks again.
constexpr int64_t kLookAhead = 20000;
} // namespace

// The cycle in which a CIA output will next go active (an output that went active in the current
// cycle counts from there), or the end of the look-ahead. Cached until a CIA access or a stop.
int64_t TC64Core::NextInterrupt() {
    if (!DueStale) return Due;
    const int64_t now = Cycle();
    if (Tape.NextEdge <= now) [[unlikely]]
        FeedTape(now);
    int64_t due = kCIANever;
    for (TCIA* cia : {static_cast<TCIA*>(CIA1), static_cast<TCIA*>(CIA2)}) {
        cia->AdvanceTo(now);
        due = std::min(due, cia->NextInterrupt(now + kLookAhead));
    }
    // Outputs already active and not yet taken (went active at the boundary or during an interrupt
    // entry): an NMI edge always, an IRQ while I is known to be clear.
    const TCIACore& nmi = CIA2->Core;
    if (nmi.Edges != NmiEdgesSeen) due = std::min(due, std::max(nmi.AssertedAt, now - 1));
    const TCIACore& irq = CIA1->Core;
    if (irq.InterruptRequest && (irq.AssertedAt >= now || (!Running && !(CPU->P & FlagI))))
        due = std::min(due, std::max(irq.AssertedAt, now - 1));
    DueStale = false;
    Due = due;
    return due;
}

namespace {
// Cycles to hold back so that a run stops after the instruction that contains cycle `poll`: an
// instruction starts while budget - shift >= 0, that is at cycles up to LineEnd - shift.
int32_t ShiftFor(int64_t poll, int64_t lineEnd) {
    if (poll >= lineEnd) return 0;
    return int32_t(std::min<int64_t>(lineEnd - poll, INT32_MAX / 2));
}
} // namespace

// The budget shift that ends the run after the instruction during whose cycles but the last the next
// interrupt came (the 6510 polls in the last cycle what was there the cycle before).
[[gnu::always_inline]] inline int32_t TC64Core::StopShift() {
    if (!DueStale && Due >= LineEnd) return 0; // the common case: nothing comes in this line
    const int64_t due = NextInterrupt();
    return due == kCIANever ? 0 : ShiftFor(due + 1, LineEnd);
}

uint8_t TC64Core::ReadCIA(TCIA& cia, uint32_t index) {
    const uint32_t changes = cia.Changes;
    if (&cia == CIA1 && Tape.NextEdge <= Cycle()) [[unlikely]]
        FeedTape(Cycle());
    cia.AdvanceTo(Cycle());
    if (TrueDrive && index == 0 && &cia == CIA2) [[unlikely]] {
        TrueDrive->RunTo(Cycle());
        CIA2->SerialLines = TrueDrive->ComputerInputs();
    }
    const uint8_t value = cia.ReadRegister(index);
    if (cia.Changes != changes) CIAChanged();
    return value;
}

uint8_t TC64Core::ReadVIC(uint32_t index) {
    if (Running) return VIC->ReadRegisterAt(index, int32_t(Cycle() - LineStart));
    return VIC->ReadRegister(index);
}

void TC64Core::WriteVIC(uint32_t index, uint8_t value) {
    const uint8_t before = VIC->InterruptRequest;
    if (Running)
        VIC->WriteRegisterAt(index, value, int32_t(Cycle() - LineStart));
    else
        VIC->WriteRegister(index, value);
    if (before || !VIC->InterruptRequest || !Running) return;
    // The line went active in the write's cycle, the instruction's last: the 6510 sees it at the end
    // of the next instruction, where the run is to end.
    const int32_t cut = CPU->RunBudget;
    if (cut > 0) {
        CPU->CutBudget(cut);
        BudgetShift += cut;
    }
}

void TC64Core::WriteCIA(TCIA& cia, uint32_t index, uint8_t value) {
    const uint32_t changes = cia.Changes;
    if (&cia == CIA1 && Tape.NextEdge <= Cycle()) [[unlikely]]
        FeedTape(Cycle());
    cia.AdvanceTo(Cycle());
    if (TrueDrive && (index == 0 || index == 2) && &cia == CIA2) [[unlikely]] {
        TrueDrive->RunTo(Cycle());
        cia.WriteRegister(index, value);
        TrueDrive->SetComputerPort(uint8_t(~CIA2->DDRA | CIA2->PRA));
        CIA2->SerialLines = TrueDrive->ComputerInputs();
    } else if (AutoDrive && (index == 0 || index == 2) && &cia == CIA2) [[unlikely]] {
        const uint8_t before = uint8_t(~CIA2->DDRA | CIA2->PRA);
        cia.WriteRegister(index, value);
        NoteBusWrite(before);
    } else {
        cia.WriteRegister(index, value);
    }
    if (cia.Changes != changes) CIAChanged();
}

// A write that pulls ATN or DATA (CLK is left out: the KERNAL holds it low at rest, and constants
// written to switch the video bank often change it) may be a program working the bus itself. The
// run ends after the instruction; the next run looks at who wrote (TakeOverBus).
void TC64Core::NoteBusWrite(uint8_t before) {
    const uint8_t pulled = uint8_t(~CIA2->DDRA | CIA2->PRA) & ~before & 0x28;
    if (!pulled || TrueDrive) return;
    BusTouched = true;
    const int32_t cut = Running ? CPU->RunBudget : 0;
    if (cut > 0) {
        CPU->CutBudget(cut);
        BudgetShift += cut;
    }
}

void TC64Core::TakeOverBus() {
    BusTouched = false;
    // The KERNAL's own writes (its serial routines, its start-up) are no sign: its routines serve
    // the high-level drive. The instruction after the write tells where it ran.
    const uint8_t* code = CPU->CurrentRead[CPU->PC >> 8].Direct;
    if (TrueDrive || !AutoDrive || (code >= KernalRom && code < KernalRom + sizeof KernalRom)) return;
    TakeOverDisk(Cycle());
}

// A CIA event may bring the next interrupt forward: the running budget is cut to match.
void TC64Core::CIAChanged() {
    DueStale = true;
    if (!Running) return; // the next run plans afresh
    const int32_t shift = StopShift();
    if (shift > BudgetShift) {
        CPU->CutBudget(shift - BudgetShift);
        BudgetShift = shift;
    }
}

// Between two instructions: an NMI on an edge of CIA 2's output, else an IRQ while CIA 1's output or
// the video chip's request is active and I is clear. An output counts once it was active before the
// last cycle of the instruction that just ended.
[[gnu::always_inline]] inline void TC64Core::TakeInterrupt() {
    const int64_t last = LineEnd - LineBudget - 1;
    const TCIACore& nmi = CIA2->Core;
    const TCIACore& irq = CIA1->Core;
    if (Due >= last && !DueStale && nmi.Edges == NmiEdgesSeen && !irq.InterruptRequest &&
        !VIC->InterruptRequest) [[likely]]
        return; // nothing came
    TakeInterruptNow(last);
}

void TC64Core::TakeInterruptNow(int64_t last) {
    const TCIACore& nmi = CIA2->Core;
    const TCIACore& irq = CIA1->Core;
    if (Due < last || DueStale) {
        if (Tape.NextEdge <= last) FeedTape(last);
        CIA1->AdvanceTo(last);
        CIA2->AdvanceTo(last);
        DueStale = true;
    }
    if (nmi.Edges != NmiEdgesSeen && nmi.AssertedAt < last) {
        NmiEdgesSeen = nmi.Edges;
        LineBudget -= CPU->TriggerNMI();
        return;
    }
    if ((irq.InterruptRequest && irq.AssertedAt < last) || VIC->InterruptRequest) {
        const int32_t n = CPU->TriggerIRQ();
        if (n > 0) {
            // Both outputs stay active until acknowledged ($D019, $DC0D); only a request forced from
            // outside, without a latched source, ends with the entry.
            if (!(VIC->InterruptLatch & 0x80)) VIC->InterruptRequest = 0;
            LineBudget -= n;
        }
    }
}

void TC64Core::RunLine() {
    if (Paused) return;
    if (BusTouched) [[unlikely]]
        TakeOverBus();
    // Runs up to the line's end, stopping between instructions for interrupts. Interrupts raised from
    // outside between two calls wait for the next stop or line end.
    for (bool boundary = StoppedEarly;; boundary = true) {
        if (boundary && !CPU->Halted) TakeInterrupt();
        // At least one instruction runs, so every pass makes progress.
        BudgetShift = CPU->Halted ? 0 : std::min(StopShift(), std::max(LineBudget, 0));
        const int32_t previous = LineBudget;
        RunStart = previous;
        Running = true;
        const int32_t left = CPU->Execute(previous - BudgetShift);
        Running = false;
        LineBudget = left + BudgetShift + CPU->SelfCut;
        BudgetShift = 0;
        // Processor cycles -> SID: the sound chip is clocked by what each run executed (some of it
        // already at its register accesses).
        SID->AddCycles(previous - LineBudget - SIDRunCycles);
        SIDRunCycles = 0;
        // Stopped on its own, the line is used up, or the run is to end.
        if (left >= 0 || LineBudget < 0 || ExitRequested) break;
    }
    const bool halted = CPU->Halted != 0;
    StoppedEarly = LineBudget >= 0 && !halted;
    if (LineBudget >= 0) {
        if (!halted) return; // stopped early: the next call continues this line
        // A halted processor uses no cycles, but the video chip and the rest of the machine go on.
        SID->AddCycles(LineBudget);
        LineBudget = 0;
    }
    if (DMAPending) {
        // The bad line's DMA ends: the processor goes on in the line's last cycles, where an
        // instruction that BA stopped finishes (its overshoot is paid from them) and interrupts are
        // taken. The same call runs them.
        DMAPending = false;
        LineBudget += CyclesAfterDMA;
        LineEnd = LineEndAfterDMA;
        StoppedEarly = !halted;
        return RunLine();
    }

    // The line step: the chips' outputs go to their inputs, then the video chip makes the next line.
    // CIA 2 port A bits 0-1 (inverted) -> the VIC's bank select.
    const uint32_t bank = CIA2->VicBank();
    if (bank != BankSeen) {
        BankSeen = bank;
        VIC->SetBank(bank);
    }
    // CIA 1 port B bit 4 -> the VIC's light-pen input: a change of the line triggers it.
    if (CIA1->LightPenChanges != LightPenSeen) {
        LightPenSeen = CIA1->LightPenChanges;
        VIC->TriggerLightPen();
    }
    // Cassette read line -> CIA 1's FLAG: the edges of the line, each in its cycle.
    if (Tape.NextEdge <= LineEnd) [[unlikely]]
        if (FeedTape(Cycle())) DueStale = true;
    // The true drive catches up to the line's end; in the automatic mode it takes over drive code.
    if (TrueDrive && LineEnd >= TrueDrive->WakeCycle()) TrueDrive->RunTo(LineEnd);
    // Not while the KERNAL's serial routines run: the transfer in progress ends on the high-level bus.
    if (AutoDrive && (Drive.DriveCodeStart >= 0 || Drive.G64.IsOpen()) && !TrueDrive &&
        (CPU->PC < 0xED09 || CPU->PC > 0xEEB3)) [[unlikely]]
        TakeOverDisk(LineEnd);
    TVICLineStep line;
    VIC->StepLine(line);
    // VIC frame end -> the frame-end work (keyboard and joysticks to CIA 1, time of day, sound).
    if (line.FrameEnded) EndFrame();
    // VIC -> the processor's cycles for the new line; an overshoot of the old one is paid from them.
    const int32_t granted = line.Cycles;
    // System clock: a line lasts RasterLineCycles cycles however many of them the VIC keeps.
    const int64_t lineEnd = LineEnd + std::max(VIC->RasterLineCycles, granted);
    LineStart = LineEnd;
    if (line.CyclesBeforeDMA > 0) {
        // A bad line: the first cycles now, the rest after the DMA (the processor's run ends there).
        LineBudget += line.CyclesBeforeDMA;
        LineEnd += line.CyclesBeforeDMA;
        DMAPending = true;
        CyclesAfterDMA = granted - line.CyclesBeforeDMA;
        LineEndAfterDMA = lineEnd;
    } else {
        LineBudget += granted;
        LineEnd = lineEnd;
    }
    // System clock -> SID: the cycles the VIC takes from the processor on bad lines and for sprites
    // pass for the sound chip too, so a frame is 312 full lines of sound.
    if (granted < VIC->RasterLineCycles) SID->AddCycles(VIC->RasterLineCycles - granted);
    // CIA 2 interrupt output -> NMI, CIA 1 interrupt output and VIC IRQ -> IRQ (TakeInterrupt).
    if (!halted) TakeInterrupt();
    if (LineEnd >= CycleLimit) [[unlikely]]
        RequestExit(1);
}

void TC64Core::RequestExit(int32_t status) {
    if (ExitRequested) return; // the first reason stands
    ExitRequested = true;
    ExitStatus = status;
    if (!Running) return;
    // The instruction in progress is the last of the run.
    const int32_t cut = CPU->RunBudget + 1;
    if (cut > 0) {
        CPU->CutBudget(cut);
        BudgetShift += cut;
    }
}

void TC64Core::SetCIAModel(bool newModel) {
    const TCIAModel model = newModel ? TCIAModel::MOS6526A : TCIAModel::MOS6526;
    CIA1->Core.Model = CIA2->Core.Model = model;
    DueStale = true;
}

void TC64Core::WriteSoundPage(uint32_t address, uint8_t value) {
    if (DebugCart && (address & 0xFFFF) == 0xD7FF) return RequestExit(value);
    WriteSID(address & 0x1F, value);
}

// Inside a run the SID has been given the cycles of the runs before; the access's instruction has
// paid for its cycles up to the access, of which `before` lie before the chip is to see it.
void TC64Core::ClockSIDToAccess(int32_t before) {
    if (!Running) return;
    const int32_t ran = RunStart - (CPU->RunBudget + BudgetShift) - before;
    if (ran <= SIDRunCycles) return;
    SID->AddCycles(ran - SIDRunCycles);
    SIDRunCycles = ran;
}

// A read sees the chip as it is at the end of the access cycle; on the 8580 the waveform reaches
// the oscillator 3 register a cycle later, so there it sees the cycle before (the difference by
// which programs tell the models apart).
uint8_t TC64Core::ReadSID(uint32_t index) {
    ClockSIDToAccess(SID->Model == 8580 ? 1 : 0);
    ConnectPaddles();
    return SID->ReadRegister(index);
}

void TC64Core::WriteSID(uint32_t index, uint8_t value) {
    ClockSIDToAccess(0);
    ConnectPaddles();
    SID->WriteRegister(index, value);
}

// CIA 1's port A lines 6 and 7 switch the paddles of control port 1 and 2 onto the SID's POT pins
// (both set: both pairs in parallel, the lower resistance counting). The pins take the switch's
// state at every chip access and frame end, the measurements since the last one included.
void TC64Core::ConnectPaddles() {
    const uint8_t lines = uint8_t(CIA1->PRA | ~CIA1->DDRA);
    for (int axis = 0; axis < 2; axis++) {
        int32_t count = 0xFF;
        for (int port = 0; port < 2; port++)
            if ((lines >> (6 + port)) & 1 && Paddle[port][axis] >= 0)
                count = std::min(count, Paddle[port][axis]);
        SID->PotLine[axis] = uint8_t(count);
    }
}

void TC64Core::EndFrame() {
    // Host joysticks and keypad joystick -> CIA 1's ports: the keypad drives port B (control port 1)
    // or, swapped, port A.
    uint8_t host[2] = {0xFF, 0xFF};
    if (JoystickSource) JoystickSource(host);
    if (PortSwap == 0)
        CIA1->JoystickB = uint8_t(host[1] & KeyboardJoystick);
    else
        CIA1->JoystickA = uint8_t(host[0] & KeyboardJoystick);
    // Keyboard matrix -> CIA 1's port inputs.
    std::memcpy(CIA1->KeyRows, KeyMatrix, sizeof KeyMatrix);
    std::memcpy(CIA1->KeyColumns, KeyRevMatrix, sizeof KeyRevMatrix);
    KeyChangeUnseen = 0;

    // Time of day: an alarm raises its interrupt in the current cycle.
    const int64_t now = Cycle();
    if (Tape.NextEdge <= now) [[unlikely]]
        if (FeedTape(now)) CIAChanged();
    for (TCIA* cia : {static_cast<TCIA*>(CIA1), static_cast<TCIA*>(CIA2)}) {
        const uint32_t changes = cia->Changes;
        cia->StepClock(now);
        if (cia->Changes != changes) CIAChanged();
    }
    // Sound paces the emulation only while the video chip runs with standard timing.
    Sound->StandardTiming = VIC->RasterLineCycles == 63 && VIC->BadLineCycles == 23;
    ConnectPaddles();
    Sound->EndFrame();
}

void TC64Core::RaiseVICInterrupt() {
    VIC->InterruptRequest = 1;
}
void TC64Core::RaiseCIA1Interrupt() {
    CIA1->ForceInterrupt();
}
void TC64Core::RaiseCIA2Interrupt() {
    CIA2->ForceInterrupt();
}

// The NMI line is shared: CIA 2's edge counter counts the line's edges, whoever pulls it.
void TC64Core::RaiseExpansionNmi() {
    const int64_t now = Cycle();
    CIA2->AdvanceTo(now);
    TCIACore& line = CIA2->Core;
    if (line.InterruptRequest) return;
    line.AssertedAt = now;
    ++line.Edges;
    CIAChanged();
}

bool TC64Core::FreezeCartridge() {
    if (!Cartridge || Paused || Running || CPU->Halted || !Cartridge->Freeze()) return false;
    // The button's pull of the line is this entry (between two runs the processor stands between
    // instructions); the edge bookkeeping of CIA 2's line stays as it was.
    Cartridge->NmiRequested = false;
    Memory->CartridgeChanged();
    LineBudget -= CPU->TriggerNMI();
    return true;
}
