// Owning pointer for a machine made by CreateMachine, and a machine on ROM images from a folder.
#pragma once
#include <memory>
#include <string>

#include "machine/c64_core.h"
#include "support/rom_images.h"

struct TMachineDeleter {
    void operator()(TC64Core* machine) const { DestroyMachine(machine); }
};
using TMachinePtr = std::unique_ptr<TC64Core, TMachineDeleter>;

// The machine on the ROM images in `folder`, reset (it keeps its own copy of the images). Null when
// they do not load, with the reason in `report`.
inline TMachinePtr MachineOnRoms(const std::string& folder, std::string& report) {
    auto images = std::make_unique<TRomImages>();
    if (!LoadRomImages(folder, *images, report)) return nullptr;
    TMachinePtr machine(CreateMachine(*images));
    if (!machine) {
        report = "the machine could not be created";
        return nullptr;
    }
    machine->Reset();
    return machine;
}
