// Owning pointer for a machine made by CreateMachine.
#pragma once
#include <memory>

#include "machine/c64_core.h"

struct TMachineDeleter {
    void operator()(TC64Core* machine) const { DestroyMachine(machine); }
};
using TMachinePtr = std::unique_ptr<TC64Core, TMachineDeleter>;
