#include <algorithm>

#include "drive/drive1541.h"
#include "support/state_archive.h"

void TDrive1541::TransferState(TStateArchive& a) {
    if (Cpu) Cpu->TransferState(a);
    Via1.TransferState(a);
    Via2.TransferState(a);
    a.Bytes(Disk.Ring, sizeof Disk.Ring);
    a(Disk.Size);
    a(Disk.Track);
    a(Disk.HalfTrack);
    a(Disk.Dirty);
    a(Now);
    a(Target);
    a(ViaClock);
    a(ViaDue);
    a(ComputerClock);
    a(Fraction);
    a(InstructionAt);
    a(InstructionPaid);
    a(ComputerPort);
    a(ComputerIn);
    a(Head);
    a(Phase);
    a(Position);
    a(NextByte);
    a(Sync);
    a(WroteLast);
    a(SwapUntil);
    // A disk change the drive had not yet sensed stays one to sense.
    bool swapPending = Swapped();
    a(swapPending);
    if (!a.Loading()) return;
    Wake = INT64_MIN;
    IdleSince = -1;
    if (Changes) ChangesSeen = *Changes - (swapPending ? 1 : 0);
    Disk.Size = std::clamp(Disk.Size, 1, int(sizeof Disk.Ring));
    Disk.Track = std::clamp(Disk.Track, 0, 42);
    Disk.HalfTrack = std::clamp(Disk.HalfTrack, 0, 85);
    Position = std::clamp(Position, 0, Disk.Size - 1);
    Head = std::clamp(Head, 2, 84);
    Phase &= 3;
    if (Cpu) Cpu->InvalidateAll();
}
