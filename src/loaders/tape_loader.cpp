#include "loaders/tape_loader.h"

#include "loaders/program_loader.h"
#include "machine/c64_core.h"
#include "support/file_utils.h"
#include "tape/tap_image.h"

bool AttachTape(TC64Core& machine, const std::string& fileName, std::string& problem, std::string* repair) {
    TTapImage image;
    if (!ReadTapFile(fileName, image, problem)) return false;
    const std::string name = ExtractFileName(fileName);
    if (repair && image.SizeRepaired)
        *repair = name + ": the data size in the header is wrong; playing the " +
                  std::to_string(image.Pulses.size()) + " pulses the file holds";
    machine.InsertTape(std::move(image.Pulses), name);
    return true;
}

void DetachTape(TC64Core& machine) {
    machine.EjectTape();
}

bool StartTape(TC64Core& machine, const std::string& fileName, std::string& problem, std::string* repair) {
    if (!AttachTape(machine, fileName, problem, repair)) return false;
    ResetToPrompt(machine);
    machine.PressPlay();
    machine.KeyFeed.KernalKeys = "LOAD\rRUN\r";
    return true;
}
