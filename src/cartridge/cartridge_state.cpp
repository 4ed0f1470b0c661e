#include "cartridge/cartridge.h"
#include "support/state_archive.h"

void TCartridge::TransferState(TStateArchive& a) {
    a(ExromAsserted);
    a(GameAsserted);
    a(Changed);
    a(FlashChanged);
    a(HeaderExrom);
    a(HeaderGame);
    uint32_t bank = CurrentBank;
    a(bank);
    a.Bytes(Ram, sizeof Ram);
    a(FlashStep);
    a(FlashErase);
    a(Control);
    a(Frozen);
    a(Disabled);
    a(RamAtLow);
    a(NmiPulled);
    a(ExtendedWritten);
    a(AllowBank);
    a(NoFreeze);
    a(ReuMapping);
    a(NmiRequested);
    if (!CartRam.empty()) a.Bytes(CartRam.data(), CartRam.size()); // its size follows from the type
    if (!a.Loading()) return;
    const bool changed = Changed;
    SelectBank(bank);
    if (!CartRam.empty()) MapReplay(); // RAM at ROML, from the register
    Changed = changed;
}
