// The program loader on PRG and P00 files (and whatever else a user opens as a program): the file
// is placed into a machine standing at the BASIC prompt. The machine is made and brought to the
// prompt once; each input starts from a copy of that state.
#include "cpu/cpu.h"
#include "fuzz_support.h"
#include "loaders/program_loader.h"
#include "machine/key_feed.h"
#include "support/qiva_stream.h"

namespace {

struct TPrompt : fuzz::TMachineState {
    TPrompt() {
        TC64Core& machine = fuzz::Machine();
        if (fuzz::HasRoms()) ResetToPrompt(machine);
        Save(machine);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TPrompt prompt;
    TC64Core& machine = fuzz::Machine();
    prompt.Restore(machine);

    TQivaStream file;
    file.Write(data, int32_t(size));
    PlaceProgram(machine, file, 8);
    // The start is typed by the keyboard feed; nothing of it is needed here.
    machine.KeyFeed.KernalKeys.clear();
    return 0;
}
