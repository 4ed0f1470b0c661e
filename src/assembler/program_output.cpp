#include "assembler/program_output.h"

#include "assembler/run_state.h"
#include "support/qiva_stream.h"

void WriteOutput(TAsmRun& run, TQivaStream& output) {
    output.Clear();
    output.WriteByte(uint8_t(run.StartAddress));
    output.WriteByte(uint8_t(run.StartAddress >> 8));
    if (run.HighestAddress > 65536) run.HighestAddress = 65536;
    // Bytes assembled below the start address are not written; a highest address below the
    // start cannot be written at all.
    const int64_t count = int64_t(run.HighestAddress) - int64_t(run.StartAddress);
    const uint32_t from = uint32_t(run.StartAddress) & 0xFFFF;
    int64_t written = -1;
    if (count >= 0 && from + count <= 65536) written = output.Write(run.Image.data() + from, int32_t(count));
    if (written != count) run.Messages.AddPlain("Output program write error");
}
