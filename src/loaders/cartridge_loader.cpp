#include "loaders/cartridge_loader.h"

#include "cartridge/cartridge.h"
#include "cpu/cpu.h"
#include "machine/c64_core.h"

bool AttachCartridge(TC64Core& machine, const std::string& fileName, std::string& problem) {
    std::unique_ptr<TCartridge> cartridge = TCartridge::FromFile(fileName, problem);
    if (!cartridge) return false;
    machine.Cartridge = std::move(cartridge);
    machine.Reset();
    machine.CPU->InvalidateAll();
    return true;
}

void DetachCartridge(TC64Core& machine) {
    machine.Cartridge.reset();
    machine.Reset();
    machine.CPU->InvalidateAll();
}
