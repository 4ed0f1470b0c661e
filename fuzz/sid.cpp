// The SID tune loader (PSID and RSID): header checks, the driver area, the relocated player driver
// and the start of the tune, followed by a few raster lines of the tune's own init code and a
// second song. One machine, brought back to its reset state before each input.
#include "fuzz_support.h"
#include "loaders/sid_tune.h"
#include "support/qiva_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TC64Core& machine = fuzz::Machine();
    static fuzz::TMachineState start = [&] {
        fuzz::TMachineState state;
        state.Save(machine);
        return state;
    }();
    start.Restore(machine);
    TQivaStream file;
    file.Write(data, int32_t(size));
    file.Seek(0);
    if (!LoadTune(machine, file)) return 0;
    for (int line = 0; line < 20; ++line)
        machine.RunLine();
    StartTune(machine, machine.Tune.Songs);
    for (int line = 0; line < 20; ++line)
        machine.RunLine();
    return 0;
}
