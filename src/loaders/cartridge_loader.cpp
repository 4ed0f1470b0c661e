#include "loaders/cartridge_loader.h"

#include "cartridge/cartridge.h"
#include "cpu/cpu.h"
#include "machine/c64_core.h"

#include <fstream>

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

bool SaveCartridge(TC64Core& machine, const std::string& fileName, std::string& problem) {
    if (!machine.Cartridge) {
        problem = "no cartridge to save";
        return false;
    }
    const std::string image = machine.Cartridge->SaveCrt();
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    out.write(image.data(), std::streamsize(image.size()));
    if (!out.flush()) {
        problem = "cannot write " + fileName;
        return false;
    }
    machine.Cartridge->FlashChanged = false;
    return true;
}
