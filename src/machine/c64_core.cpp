#include "machine/c64_core.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cartridge/cartridge.h"
#include "cia/cia.h"
#include "cpu/cpu.h"
#include "cpu/opcode_table.h"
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
    LineStart = LineEnd - TVIC::kLineCycles;
    BAArmed = FallRun = false;
    LateWriteCount = 0;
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
        ConnectDriveLines();
    }
}

void TC64Core::PatchKernal() {
    for (TFallMemo& memo : FallMemo)
        memo = {};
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
    if (!Tape.Loaded()) return Tape.SetMotor(on, now); // nothing moves: no interrupt to plan anew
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

// CIA 2's serial outputs (an input bit reads as a released, high line).
uint8_t TC64Core::BusOutput() const {
    return uint8_t(~CIA2->DDRA | CIA2->PRA);
}

// The computer's serial outputs to the true drive, the drive's lines back to CIA 2.
void TC64Core::ConnectDriveLines() {
    TrueDrive->SetComputerPort(BusOutput());
    CIA2->SerialLines = TrueDrive->ComputerInputs();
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
    ConnectDriveLines();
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
    ConnectDriveLines();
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

int32_t TC64Core::LineCycle() const {
    return int32_t(std::clamp<int64_t>(Cycle() + 1 - LineStart, 0, TVIC::kLineCycles - 1));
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
    if (VIC->InterruptRequest && (VICAssertedAt >= now || (!Running && !(CPU->P & FlagI))))
        due = std::min(due, std::max(VICAssertedAt, now - 1));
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

// An I/O access of a translated instruction that reached BA's fall: the wait comes before the access,
// unless it is a write in the fall's cycle (the instruction's last, which it still makes).
void TC64Core::WaitBeforeAccess(bool write) {
    if (CPU->BAStart == TCPU::kNoBA || CPU->BADeferred) return; // the interpreter waits itself
    const int64_t into = Cycle() - LineEnd + 1;
    if (into <= 0 || (write && into == 1)) return;
    FallRun = false;
    CPU->BAStart = TCPU::kNoBA;
    CPU->RunBudget -= BAStall;
}

uint8_t TC64Core::ReadCIA(TCIA& cia, uint32_t index) {
    if (FallRun) [[unlikely]]
        WaitBeforeAccess(false);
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
    if (!Running) return VIC->ReadRegister(index);
    const uint8_t before = VIC->InterruptRequest;
    const int32_t at = int32_t(Cycle() - LineStart);
    if (at >= VIC->RasterLineCycles) [[unlikely]]
        RasterAhead(at);
    const uint8_t value = VIC->ReadRegisterAt(index, at);
    if (!before && VIC->InterruptRequest) [[unlikely]]
        VICRequestRaised(Cycle());
    return value;
}

void TC64Core::WriteVIC(uint32_t index, uint8_t value) {
    if (FallRun) [[unlikely]]
        WaitBeforeAccess(true);
    const uint8_t before = VIC->InterruptRequest;
    // A write of an instruction that ran past the line's end is made in the next line, after its
    // step (no other instruction runs before it); but for line 0's first cycle, before its compare.
    if (Running && Cycle() - LineStart >= VIC->RasterLineCycles) [[unlikely]] {
        const int32_t at = int32_t(Cycle() - LineStart);
        RasterAhead(at);
        if (VIC->RasterAheadLine >= 0 && LateWriteCount < kMaxLateWrites) {
            LateWrites[LateWriteCount++] = {uint8_t(index), value, at - VIC->RasterLineCycles};
            return;
        }
    }
    if (Running)
        VIC->WriteRegisterAt(index, value, int32_t(Cycle() - LineStart));
    else
        VIC->WriteRegister(index, value);
    if (TVIC::DecidesBus(index) && VIC->RetimeBus(index, int32_t(Cycle() - LineStart))) [[unlikely]]
        BusPlanChanged();
    if (!before && VIC->InterruptRequest) VICRequestRaised(Cycle());
}

// An access of an instruction that ran past the line's end, `at` cycles after the line's start: the
// video chip's raster counter is in the next line there, and its compare may have matched in that
// line's first cycle (line 0: second), as at a line step.
void TC64Core::RasterAhead(int32_t at) {
    const uint8_t before = VIC->InterruptRequest;
    VIC->RasterAhead(at);
    if (!before && VIC->InterruptRequest)
        VICRequestRaised(LineStart + VIC->RasterLineCycles + (VIC->RasterAheadLine == 0 ? 1 : 0));
}

// The writes held back from the line before, in the cycles of this one they were made in.
void TC64Core::MakeLateWrites() {
    for (int32_t i = 0; i < LateWriteCount; ++i) {
        const TLateWrite& w = LateWrites[i];
        const uint8_t before = VIC->InterruptRequest;
        VIC->WriteRegisterAt(w.Index, w.Value, w.Cycle);
        if (TVIC::DecidesBus(w.Index) && VIC->RetimeBus(w.Index, w.Cycle)) BusPlanChanged();
        if (!before && VIC->InterruptRequest) VICRequestRaised(LineStart + w.Cycle);
    }
    LateWriteCount = 0;
}

// The video chip's IRQ went active in cycle `at`: the 6510 takes it after the instruction during
// whose cycles but the last it was active (for a write's cycle: after the next instruction).
void TC64Core::VICRequestRaised(int64_t at) {
    VICAssertedAt = at;
    CIAChanged();
}

void TC64Core::WriteCIA(TCIA& cia, uint32_t index, uint8_t value) {
    if (FallRun) [[unlikely]]
        WaitBeforeAccess(true);
    const uint32_t changes = cia.Changes;
    if (&cia == CIA1 && Tape.NextEdge <= Cycle()) [[unlikely]]
        FeedTape(Cycle());
    cia.AdvanceTo(Cycle());
    if (TrueDrive && (index == 0 || index == 2) && &cia == CIA2) [[unlikely]] {
        TrueDrive->RunTo(Cycle());
        cia.WriteRegister(index, value);
        ConnectDriveLines();
    } else if (AutoDrive && (index == 0 || index == 2) && &cia == CIA2) [[unlikely]] {
        const uint8_t before = BusOutput();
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
    const uint8_t pulled = BusOutput() & ~before & 0x28;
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
    int32_t shift = StopShift();
    // Translated code ends a few cycles before: the run that takes the interrupt is interpreted.
    if (shift > 0 && !CPU->Interpreting && CPU->Recompiler) shift += kApproachCycles;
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
    if (nmi.Edges != NmiEdgesSeen && nmi.AssertedAt < last && !BranchQuirk(nmi.AssertedAt, last)) {
        NmiEdgesSeen = nmi.Edges;
        const int32_t n = CPU->TriggerNMI();
        LineBudget -= n + EntryWait(n);
        return;
    }
    const bool cia = irq.InterruptRequest && irq.AssertedAt < last && !BranchQuirk(irq.AssertedAt, last);
    const bool vic = VIC->InterruptRequest && VICAssertedAt < last && !BranchQuirk(VICAssertedAt, last);
    if (cia || vic) {
        const int32_t n = CPU->TriggerIRQ();
        if (n > 0) {
            // Both outputs stay active until acknowledged ($D019, $DC0D); only a request forced from
            // outside, without a latched source, ends with the entry.
            if (!(VIC->InterruptLatch & 0x80)) VIC->InterruptRequest = 0;
            LineBudget -= n + EntryWait(n);
        }
    }
}

// The end of the stretch of cycles with BA low that holds position `at` of the current line (`at`
// itself when BA is high there); positions from 63 on are the next line's.
int32_t TC64Core::BAEnd(int32_t at) const {
    constexpr uint64_t kLine = (1ull << TVIC::kLineCycles) - 1;
    if (at < TVIC::kLineCycles) {
        const uint64_t high = (~VIC->BALow & kLine) >> at;
        if (high) return at + __builtin_ctzll(high);
        at = TVIC::kLineCycles;
    }
    const uint64_t high = (~VIC->BALowNext & kLine) >> (at - TVIC::kLineCycles);
    return high ? at + __builtin_ctzll(high) : 2 * TVIC::kLineCycles;
}

// The cycles an interrupt entry of `cycles` cycles, about to be charged, waits for the video chip's BA.
int32_t TC64Core::EntryWait(int32_t cycles) {
    BAArmed = false;
    if (!VIC->BusTimed) return 0;
    const int64_t start = LineEnd - LineBudget - LineStart;
    if (start < 0 || start >= TVIC::kLineCycles) return 0;
    const auto low = [&](int32_t at) {
        return at < TVIC::kLineCycles       ? (VIC->BALow >> at) & 1
               : at < 2 * TVIC::kLineCycles ? (VIC->BALowNext >> (at - TVIC::kLineCycles)) & 1
                                            : 0;
    };
    // After a wait the entry's last cycles may meet the next stretch with BA low (sprites 3-7).
    int32_t at = int32_t(start), left = cycles, waited = 0;
    while (left > 0) {
        int32_t fall = at;
        while (fall < at + left && !low(fall))
            fall++;
        if (fall == at + left) break;
        const int32_t into = at + left - fall;
        const int32_t done = WritesUnderBA(kInterruptWrites, into);
        const int32_t end = BAEnd(fall);
        waited += end - fall - done;
        at = end;
        left = into - done;
    }
    return waited;
}

// The next stretch of the line: an instruction that would start while BA is low waits for it to go
// high; the run then goes up to BA's next fall, where the instruction that reaches it waits, but for
// the writes at its end that the 6510 still makes in BA's first three cycles. The interpreter, armed
// with BA, knows the instruction; after translated code, which knows nothing of BA, the machine
// finds it from where the run ended (WritesOfLastInstruction).
void TC64Core::PlanStretch() {
    BAArmed = FallRun = false;
    int32_t at = int32_t(LineEnd - LineBudget - LineStart);
    if (at >= 0 && at < TVIC::kLineCycles && !CPU->Halted) {
        const int32_t end = BAEnd(at);
        if (end > at) {
            LineBudget -= end - at;
            SID->AddCycles(end - at);
            at = end;
        }
    }
    int32_t target = TVIC::kLineCycles;
    if (at >= 0 && at < TVIC::kLineCycles) {
        const uint64_t ahead = VIC->BALow >> at;
        if (ahead) {
            const int32_t fall = at + __builtin_ctzll(ahead);
            BAStall = BAEnd(fall) - fall;
            target = fall;
            if (CPU->Recompiler) {
                FallRun = true;
                FallStartPC = CPU->PC;
                FallDistance = fall - at;
            } else {
                BAArmed = true;
            }
        }
    }
    const int64_t end = LineStart + target;
    LineBudget += int32_t(end - LineEnd);
    LineEnd = end;
}

// After a run up to BA's fall: the instruction that reached it waits BAStall cycles there.
void TC64Core::EndBARun() {
    // Unless the instruction was interpreted and waited already.
    const bool waited = CPU->BAStart == TCPU::kNoBA;
    CPU->BAStart = TCPU::kNoBA;
    CPU->BADeferred = false;
    if (FallRun && LineBudget < 0 && !CPU->Halted && !waited)
        LineBudget -= BAStall - WritesOfLastInstruction(-LineBudget);
    BAArmed = FallRun = false;
    // A wait that reaches past the line's end (sprites 3-7) ends the line's last stretch.
    const int64_t end = LineStart + TVIC::kLineCycles;
    if (LineBudget < 0 && LineEnd - LineBudget >= end) {
        LineBudget += int32_t(end - LineEnd);
        LineEnd = end;
    }
}

namespace {
// The code byte at address as the processor reads it, from plain memory only; -1 elsewhere.
int32_t CodeByte(const TCPU& cpu, uint32_t address) {
    address &= 0xFFFF;
    const TReadEntry& page = cpu.CurrentRead[address >> 8];
    if (page.Direct) return page.Direct[address & 0xFF];
    if (address >= 2 && address < 0x100) return cpu.Ram[address]; // page 0 is RAM but for the port
    return -1;
}
} // namespace

// A translated run up to BA's fall ended with its last instruction `into` cycles past the fall: the
// writes that instruction still made there. A write ends the instruction that makes it, which then
// lies right before the PC (for JSR the PC is its target, and the return address on the stack tells
// where it lies). When the code could as well have come to the PC by a jump or branch, the paths
// from where the run began decide (WritesAtFall), or failing that the instruction before the PC.
int32_t TC64Core::WritesOfLastInstruction(int32_t into) {
    // A write in the fall's cycle is one of an instruction's last three (JSR: second and third).
    if (into > 3) return 0;
    const uint32_t pc = CPU->PC;
    int32_t candidate = 0;
    const TReadEntry& page = CPU->CurrentRead[pc >> 8];
    const bool inPage = page.Direct && (pc & 0xFF) >= 3; // the three bytes before in one page
    for (uint32_t length = 1; length <= 3 && !candidate; length++) {
        const int32_t opcode = inPage ? page.Direct[(pc & 0xFF) - length] : CodeByte(*CPU, pc - length);
        if (opcode < 0 || !CPU->TrailingWrites[opcode] || OpcodeTable[opcode].Length != length ||
            OpcodeTable[opcode].Flow != TFlow::None)
            continue;
        candidate = WritesUnderBA(CPU->TrailingWrites[opcode], into);
    }
    if (!candidate && into >= 2) { // JSR writes in its fourth and fifth cycles of six
        const uint32_t back =
            CPU->Ram[0x100 | ((CPU->S + 1) & 0xFF)] | CPU->Ram[0x100 | ((CPU->S + 2) & 0xFF)] << 8;
        const uint32_t jsr = (back - 2) & 0xFFFF;
        if (CodeByte(*CPU, jsr) == 0x20 && CodeByte(*CPU, jsr + 1) == int32_t(pc & 0xFF) &&
            CodeByte(*CPU, jsr + 2) == int32_t(pc >> 8))
            candidate = WritesUnderBA(CPU->TrailingWrites[0x20], into);
    }
    if (!candidate) return 0; // no instruction that may have ended here wrote under BA
    // Paths are followed over a short way only (from farther, they branch too often).
    const int32_t found = FallDistance <= kFollowedCycles ? RememberedWritesAtFall() : -1;
    return found >= 0 ? found : candidate;
}

// WritesAtFall from the run's start, remembered where all its paths lay in the BASIC or KERNAL ROM
// (which change only at a reset), per configuration: the KERNAL's loops meet the same falls again.
int32_t TC64Core::RememberedWritesAtFall() {
    const uint32_t key =
        0x80000000u | (CPU->Configuration & 0x7FF) << 20 | uint32_t(FallDistance) << 16 | FallStartPC;
    TFallMemo& memo = FallMemo[(FallStartPC ^ uint32_t(FallDistance) << 3) & (kFallMemoSize - 1)];
    if (memo.Key == key) return memo.Writes;
    bool inRom = true;
    const int32_t writes = WritesAtFall(FallStartPC, FallDistance, &inRom);
    if (inRom) memo = {key, writes};
    return writes;
}

// How many writes the instruction that reaches BA's fall, `cycles` after an instruction at `start`
// begins, still makes there: the code from there is followed along every path (both ways of each branch, both
// costs of an indexed read) up to the fall; -1 when the paths disagree or lead where they cannot be followed
// (returns, BRK, indirect jumps, code outside plain memory).
int32_t TC64Core::WritesAtFall(uint32_t start, int32_t cycles, bool* inRom) const {
    // Each path is where an instruction starts and when (offset from now), in separate arrays: a
    // pair stored as two halves and loaded as one word would stall the load.
    uint32_t pcs[8];
    int32_t ats[8];
    int pending = 0, looked = 0;
    int32_t writes = -2; // none found yet
    const auto push = [&](uint32_t pc, int32_t at) {
        pcs[pending] = pc & 0xFFFF;
        ats[pending++] = at;
    };
    push(start, 0);
    const auto reach = [&](uint32_t opcode, int32_t at, int32_t length) {
        const int32_t done = WritesUnderBA(CPU->TrailingWrites[opcode], at + length - cycles);
        if (writes == -2) writes = done;
        return writes == done;
    };
    while (pending) {
        --pending;
        const uint32_t pc = pcs[pending];
        const int32_t at = ats[pending];
        if (at >= cycles) {
            if (!reach(0xEA, at, cycles - at + 1)) return -1; // starts in BA's fall: reads
            continue;
        }
        if (++looked > 16) return -1;
        if ((pc & 0xFF) > 0xFC) return -1; // the operand may lie in the next page
        const TReadEntry& page = CPU->CurrentRead[pc >> 8];
        const uint8_t* code;
        if (page.Direct)
            code = page.Direct + (pc & 0xFF);
        else if (pc >= 2 && pc < 0x100)
            code = CPU->Ram + pc; // page 0 is RAM but for the port
        else
            return -1;
        if (inRom && !(code >= KernalRom && code < KernalRom + sizeof KernalRom) &&
            !(code >= BasicRom && code < BasicRom + sizeof BasicRom))
            *inRom = false;
        const uint8_t opcode = code[0];
        const TOpcodeInfo& info = OpcodeTable[opcode];
        const int32_t length = info.Cycles;
        const bool variable = info.PageCrossCost;
        if (at + length > cycles || (variable && at + length + 1 > cycles)) {
            // This instruction may reach the fall (an indexed read with or without its extra cycle).
            if (at + length > cycles && !reach(opcode, at, length)) return -1;
            if (variable && !reach(opcode, at, length + 1)) return -1;
            if (at + length > cycles) continue;
        }
        if (pending + 2 > 8) return -1;
        const int32_t next = at + length;
        switch (info.Flow) {
        case TFlow::None:
            push(pc + info.Length, next);
            if (variable) push(pc + info.Length, next + 1);
            break;
        case TFlow::Branch: {
            const uint16_t fallThrough = uint16_t(pc + 2), target = uint16_t(fallThrough + int8_t(code[1]));
            const int32_t taken = TakenBranchCycles(fallThrough, target);
            if (at + length + taken > cycles && !reach(opcode, at, length + taken)) return -1;
            push(fallThrough, next);
            if (at + length + taken <= cycles) push(target, next + taken);
            break;
        }
        case TFlow::Jump:
            if (opcode != 0x4C) return -1;
            push(uint32_t(code[1] | code[2] << 8), next);
            break;
        case TFlow::Call: push(uint32_t(code[1] | code[2] << 8), next); break;
        default: return -1; // returns, BRK, traps, jams
        }
    }
    return writes < 0 ? -1 : writes;
}

// A write that changed the video chip's bus plan: the run ends after the instruction in progress
// and the line's next stretch is planned again.
void TC64Core::BusPlanChanged() {
    CPU->BAStart = TCPU::kNoBA;
    BAArmed = FallRun = false;
    if (!Running) return;
    const int32_t cut = CPU->RunBudget + 1;
    if (cut > 0) {
        CPU->CutBudget(cut);
        BudgetShift += cut;
    }
}

// An interrupt comes within this run: translated code runs up to a few cycles before the
// instruction that takes it, the interpreter from there (it knows that instruction, which the branch
// quirk needs; over a BA fall it is armed).
void TC64Core::ApproachInterrupt() {
    InterpretedToInterrupt = false;
    const int32_t toPoll = LineBudget - BudgetShift; // the processor's budget up to the stop
    if (toPoll >= kApproachCycles) {
        BudgetShift += kApproachCycles; // an instruction started before ends before the stop
        return;
    }
    CPU->Interpreting = true;
    InterpretedToInterrupt = true;
    if (FallRun) {
        FallRun = false;
        BAArmed = true;
    }
}

// The instruction that just ended was a taken branch that stayed in its page: the 6510 polled the
// interrupt lines in its second cycle already, so an interrupt that came in that cycle waits for
// the next instruction. Known after an interpreted run only.
bool TC64Core::BranchQuirk(int64_t assertedAt, int64_t last) const {
    if (assertedAt != last - 1 || (!InterpretedToInterrupt && CPU->Recompiler)) return false;
    return OpcodeTable[CPU->LastOpcode].Flow == TFlow::Branch && CPU->BranchStayed;
}

void TC64Core::RunLine() {
    if (Paused) return;
    if (BusTouched) [[unlikely]]
        TakeOverBus();
    // Runs up to the line's end, stopping between instructions for interrupts. Interrupts raised from
    // outside between two calls wait for the next stop or line end.
    for (bool boundary = StoppedEarly;; boundary = true) {
        if (boundary && !CPU->Halted) TakeInterrupt();
        if (VIC->BALow || LineEnd != LineStart + TVIC::kLineCycles) [[unlikely]] {
            PlanStretch();
            if (LineBudget < 0) break; // a wait for BA took the processor past the line's end
        }
        // At least one instruction runs, so every pass makes progress.
        BudgetShift = CPU->Halted ? 0 : std::min(StopShift(), std::max(LineBudget, 0));
        if (BudgetShift > 0 && CPU->Recompiler) [[unlikely]]
            ApproachInterrupt();
        const int32_t previous = LineBudget;
        RunStart = previous;
        // Interpreted instructions of the run (all of an armed one, those the recompiler leaves to
        // the interpreter in a run up to the fall) wait for BA themselves.
        if (BAArmed | FallRun) [[unlikely]] {
            CPU->BAStart = -BudgetShift;
            CPU->BAStall = BAStall;
            if (BAArmed) CPU->Interpreting = true;
        }
        Running = true;
        const int32_t left = CPU->Execute(previous - BudgetShift);
        Running = false;
        CPU->Interpreting = false;

        LineBudget = left + BudgetShift + CPU->SelfCut;
        BudgetShift = 0;
        if (BAArmed | FallRun) [[unlikely]]
            EndBARun();
        // Processor cycles -> SID: the sound chip is clocked by what each run executed (some of it
        // already at its register accesses).
        SID->AddCycles(previous - LineBudget - SIDRunCycles);
        SIDRunCycles = 0;
        // Stopped on its own, the line is used up, or the run is to end; a stretch up to the
        // video chip's next bus cycles used up goes on with the next.
        if (left >= 0 || LineBudget < 0 || ExitRequested) {
            if (left < 0 && LineBudget < 0 && !ExitRequested && LineEnd < LineStart + TVIC::kLineCycles &&
                VIC->BusTimed)
                continue;
            // The recompiler returns after making a block valid: not a stop of the processor's own.
            if (left >= 0 && LineBudget >= 0 && !ExitRequested && !CPU->Halted && !CPU->Stopped) continue;
            break;
        }
    }
    const bool halted = CPU->Halted != 0;
    StoppedEarly = LineBudget >= 0 && !halted;
    if (LineBudget >= 0) {
        if (!halted) return; // stopped early: the next call continues this line
        // A halted processor uses no cycles, but the video chip and the rest of the machine go on.
        const int64_t end = VIC->BusTimed ? LineStart + TVIC::kLineCycles : LineEnd;
        SID->AddCycles(int32_t(end - (LineEnd - LineBudget)));
        LineEnd = end;
        LineBudget = 0;
    } else if (VIC->BusTimed && LineEnd < LineStart + TVIC::kLineCycles) {
        StoppedEarly = true; // the run ended before a stretch of the line: the next call goes on
        return;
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
    const uint8_t requested = VIC->InterruptRequest;
    VIC->StepLine(line);
    // The raster compare matches in the line's cycle 0, on line 0 in cycle 1, with the counter that
    // reads show from that cycle on: the 6510 takes it after an instruction whose cycles before the
    // last saw it, as a CIA's output.
    if (!requested && VIC->InterruptRequest) {
        VICAssertedAt = LineEnd + (VIC->RasterLine == 0 ? 1 : 0);
        DueStale = true;
    }
    // VIC frame end -> the frame-end work (keyboard and joysticks to CIA 1, time of day, sound).
    if (line.FrameEnded) EndFrame();
    // VIC -> the processor's cycles for the new line; an overshoot of the old one is paid from them.
    // With the bus planned the processor has the whole line, less where the chip holds BA low.
    const int32_t granted = VIC->BusTimed ? TVIC::kLineCycles : line.Cycles;
    // System clock: a line lasts RasterLineCycles cycles however many of them the VIC keeps.
    LineStart = LineEnd;
    LineEnd += std::max(VIC->RasterLineCycles, granted);
    LineBudget += granted;
    BAArmed = FallRun = false;
    // System clock -> SID: the cycles the VIC takes from the processor on bad lines and for sprites
    // pass for the sound chip too, so a frame is 312 full lines of sound.
    if (granted < VIC->RasterLineCycles) SID->AddCycles(VIC->RasterLineCycles - granted);
    if (LateWriteCount) [[unlikely]]
        MakeLateWrites();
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
    VICAssertedAt = INT64_MIN / 2; // active from now on
    DueStale = true;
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
