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
    if (!a.Loading()) return;
    const bool changed = Changed;
    SelectBank(bank);
    Changed = changed;
}
