// CRT images: header and CHIP packets read, damaged images and types not emulated refused with
// the reason; the cartridge's banks, lines and registers by hardware type.
#include "cartridge/cartridge.h"
#include "cartridge/crt_image.h"
#include "common/crt_builder.h"
#include "support/state_archive.h"

#include <gtest/gtest.h>

namespace {

std::string Filled(char value, size_t size = 0x2000) {
    return std::string(size, value);
}

TEST(CrtImage, HeaderAndChips) {
    const std::string file = MakeCrt(
        32, 1, 0, {{0, 0x8000, Filled('a')}, {0, 0xE000, Filled('b')}, {1, 0x8000, Filled('c', 0x1000)}});
    TCrtImage image;
    std::string problem;
    ASSERT_TRUE(ParseCrt(file, image, problem)) << problem;
    EXPECT_EQ(image.HardwareType, 32);
    EXPECT_FALSE(image.ExromAsserted);
    EXPECT_TRUE(image.GameAsserted);
    EXPECT_EQ(image.Name, "TEST CARTRIDGE");
    ASSERT_EQ(image.Chips.size(), 3u);
    EXPECT_EQ(image.Chips[1].Load, 0xE000);
    EXPECT_EQ(image.Chips[2].Bank, 1);
    EXPECT_EQ(image.Chips[2].Data, Filled('c', 0x1000));
    // A header length of $20, as some tools write, still means a 64-byte header.
    ASSERT_TRUE(ParseCrt(MakeCrt(0, 0, 1, {{0, 0x8000, Filled('a')}}, 0x20).replace(0x10, 4, "\0\0\0\x20", 4),
                         image, problem))
        << problem;
}

TEST(CrtImage, DamagedImagesAndUnknownTypesAreRefused) {
    const std::string good = MakeCrt(0, 0, 1, {{0, 0x8000, Filled('a')}});
    const struct {
        const char* what;
        std::string file;
        const char* problem;
    } cases[] = {
        {"no signature", "C64 CARTRIDGE  X" + good.substr(16), "no CRT signature"},
        {"cut header", good.substr(0, 0x30), "the header is cut short"},
        {"no chips", good.substr(0, 0x40), "the image holds no chip"},
        {"cut chip", good.substr(0, 0x40 + 0x10 + 100), "the chip at offset 64 is cut short"},
        {"packet name", good.substr(0, 0x40) + "CHIQ" + good.substr(0x44), "no CHIP packet at offset 64"},
        {"outside", MakeCrt(0, 0, 1, {{0, 0x4000, Filled('a')}}),
         "a chip of 8192 bytes at $4000 lies outside the cartridge space"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TCrtImage image;
        std::string problem;
        EXPECT_FALSE(ParseCrt(c.file, image, problem));
        EXPECT_EQ(problem, c.problem);
    }
    for (auto [type, text] :
         {std::pair{6, "a cartridge of hardware type 6 (Expert Cartridge), which this C64 "
                       "does not emulate"},
          std::pair{200, "a cartridge of hardware type 200, which this C64 does not emulate"}}) {
        TCrtImage image;
        std::string problem;
        ASSERT_TRUE(ParseCrt(MakeCrt(uint16_t(type), 0, 1, {{0, 0x8000, Filled('a')}}), image, problem));
        EXPECT_EQ(TCartridge::Create(image, problem), nullptr);
        EXPECT_EQ(problem, text);
    }
}

// Register writes by type: the lines, the bank and what ROML and ROMH read afterwards.
TEST(Cartridge, BanksAndLinesByType) {
    struct Write {
        uint16_t address;
        uint8_t value;
    };
    const struct {
        const char* what;
        uint16_t type;
        uint8_t exrom, game;
        std::vector<Write> writes;
        bool exromAsserted, gameAsserted;
        char low, high; // bytes at $8000 and $A000 (or $E000)
    } cases[] = {
        {"8K", 0, 0, 1, {}, true, false, 'a', 'b'},
        {"16K", 0, 0, 0, {{0xDE00, 1}}, true, true, 'a', 'b'},
        {"ultimax", 0, 1, 0, {}, false, true, 'a', 'b'},
        {"Ocean bank 1", 5, 0, 0, {{0xDE00, 0x81}}, true, true, 'c', 'c'},
        {"Ocean bank 0", 5, 0, 0, {}, true, true, 'a', 'a'},
        {"Magic Desk bank 1", 19, 0, 1, {{0xDE00, 1}}, true, false, 'c', 'd'},
        {"Magic Desk off", 19, 0, 1, {{0xDE00, 0x80}}, false, false, 'a', 'b'},
        {"EasyFlash boot", 32, 1, 0, {}, false, true, 'a', 'b'},
        {"EasyFlash 16K bank 1", 32, 1, 0, {{0xDE00, 1}, {0xDE02, 7}}, true, true, 'c', 'd'},
        {"EasyFlash off", 32, 1, 0, {{0xDE02, 4}}, false, false, 'a', 'b'},
        {"EasyFlash 8K", 32, 1, 0, {{0xDE02, 6}}, true, false, 'a', 'b'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Ocean banks are 8K each, one chip per bank: 256K images load their upper banks at $A000.
        std::vector<CrtChip> chips = {{0, 0x8000, Filled('a')},
                                      {0, 0xA000, Filled('b')},
                                      {1, 0x8000, Filled('c')},
                                      {1, 0xA000, Filled('d')}};
        if (c.type == 5) chips = {{0, 0x8000, Filled('a')}, {1, 0xA000, Filled('c')}};
        TCrtImage image;
        std::string problem;
        ASSERT_TRUE(ParseCrt(MakeCrt(c.type, c.exrom, c.game, chips), image, problem)) << problem;
        auto cart = TCartridge::Create(image, problem);
        ASSERT_NE(cart, nullptr) << problem;
        for (const Write& w : c.writes)
            cart->WriteIO(w.address, w.value);
        EXPECT_EQ(cart->ExromAsserted, c.exromAsserted);
        EXPECT_EQ(cart->GameAsserted, c.gameAsserted);
        EXPECT_EQ(char(cart->ReadLow(0x8000)), c.low);
        EXPECT_EQ(char(cart->ReadHigh(0xA000)), c.high);
        EXPECT_EQ(cart->Changed, !c.writes.empty() && std::string(c.what) != "16K");
        cart->Reset();
        EXPECT_EQ(char(cart->ReadLow(0x8000)), 'a') << "a reset selects bank 0";
    }
    // EasyFlash's RAM in I/O 2; I/O 1 reads the open bus.
    TCrtImage image;
    std::string problem;
    ASSERT_TRUE(ParseCrt(MakeCrt(32, 1, 0, {{0, 0x8000, Filled('a')}}), image, problem));
    auto cart = TCartridge::Create(image, problem);
    cart->WriteIO(0xDF42, 0x99);
    EXPECT_EQ(cart->ReadIO(0xDF42, 0x11), 0x99);
    EXPECT_EQ(cart->ReadIO(0xDE00, 0x11), 0x11);
}

// EasyFlash's flash: a byte programmed (bits only cleared), a sector erased, other writes and
// other types ignored; the image saved with the changes reads back the same.
TEST(Cartridge, EasyFlashFlashWritesAndSavedImage) {
    struct Write {
        uint16_t address;
        uint8_t value;
    };
    const std::vector<Write> unlock = {{0x8555, 0xAA}, {0x82AA, 0x55}};
    auto sequence = [&](std::initializer_list<Write> rest) {
        std::vector<Write> all = unlock;
        all.insert(all.end(), rest);
        return all;
    };
    const struct {
        const char* what;
        uint16_t type;
        std::vector<Write> writes;
        uint8_t at8123, at8000bank1;
    } cases[] = {
        {"program", 32, sequence({{0x8555, 0xA0}, {0x8123, 0x0F}}), 'a' & 0x0F, 'c'},
        {"program without unlock", 32, {{0x8555, 0xA0}, {0x8123, 0x0F}}, 'a', 'c'},
        {"reset in between", 32, sequence({{0x8000, 0xF0}, {0x8555, 0xA0}, {0x8123, 0x0F}}), 'a', 'c'},
        {"sector erase", 32, sequence({{0x8555, 0x80}, {0x8555, 0xAA}, {0x82AA, 0x55}, {0x8000, 0x30}}), 0xFF,
         0xFF},
        {"chip erase", 32, sequence({{0x8555, 0x80}, {0x8555, 0xAA}, {0x82AA, 0x55}, {0x8555, 0x10}}), 0xFF,
         0xFF},
        {"no flash on Ocean", 5, sequence({{0x8555, 0xA0}, {0x8123, 0x0F}}), 'a', 'b'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TCrtImage image;
        std::string problem;
        std::vector<CrtChip> chips = {
            {0, 0x8000, Filled('a')}, {1, 0x8000, Filled('c')}, {0, 0xA000, Filled('d')}};
        if (c.type == 5) chips = {{0, 0x8000, Filled('a')}, {1, 0x8000, Filled('b')}};
        ASSERT_TRUE(ParseCrt(MakeCrt(c.type, 0, 0, chips), image, problem));
        auto cart = TCartridge::Create(image, problem);
        ASSERT_NE(cart, nullptr) << problem;
        for (const Write& w : c.writes)
            cart->WriteLow(w.address, w.value);
        EXPECT_EQ(cart->ReadLow(0x8123), c.at8123);
        EXPECT_EQ(char(cart->ReadHigh(0xA000)), c.type == 5 ? 'a' : 'd') << "the other chip is untouched";
        EXPECT_EQ(cart->FlashChanged, c.at8123 != 'a');
        cart->WriteIO(0xDE00, 1);
        EXPECT_EQ(cart->ReadLow(0x8000), c.at8000bank1);

        // Saved and read again: the same bytes in every bank.
        TCrtImage saved;
        ASSERT_TRUE(ParseCrt(cart->SaveCrt(), saved, problem)) << problem;
        auto again = TCartridge::Create(saved, problem);
        ASSERT_NE(again, nullptr) << problem;
        EXPECT_EQ(saved.HardwareType, c.type);
        for (uint8_t bank : {0, 1}) {
            cart->WriteIO(0xDE00, bank);
            again->WriteIO(0xDE00, bank);
            for (uint32_t a = 0; a < 0x2000; a += 0x101) {
                ASSERT_EQ(again->ReadLow(0x8000 + a), cart->ReadLow(0x8000 + a)) << bank << " " << a;
                ASSERT_EQ(again->ReadHigh(0xA000 + a), cart->ReadHigh(0xA000 + a)) << bank << " " << a;
            }
        }
    }
}

} // namespace

namespace {

// A cartridge of the given type from 8K chips at $8000, one per bank, each filled with '0' + bank.
std::unique_ptr<TCartridge> BankedCartridge(uint16_t type, int banks, size_t chipSize = 0x2000) {
    std::vector<CrtChip> chips;
    for (int bank = 0; bank < banks; ++bank)
        chips.push_back({uint16_t(bank), 0x8000, Filled(char('0' + bank), chipSize)});
    TCrtImage image;
    std::string problem;
    if (!ParseCrt(MakeCrt(type, 0, 1, chips), image, problem)) return nullptr;
    return TCartridge::Create(image, problem);
}

// The lines as "8K", "16K", "ultimax" or "off".
std::string Mode(const TCartridge& cart) {
    if (cart.ExromAsserted) return cart.GameAsserted ? "16K" : "8K";
    return cart.GameAsserted ? "ultimax" : "off";
}

} // namespace

// Action Replay (4 banks) and Retro Replay (8 banks): the $DE00 register's lines, banks and RAM,
// the switch-off, the I/O 2 window, the freeze mapping and its end.
TEST(Cartridge, ActionAndRetroReplayRegisters) {
    for (uint16_t type : {1, 36}) {
        SCOPED_TRACE(type);
        auto cart = BankedCartridge(type, type == 1 ? 4 : 8);
        ASSERT_NE(cart, nullptr);
        EXPECT_EQ(Mode(*cart), "8K") << "register 0 after a reset";
        EXPECT_EQ(cart->ReadLow(0x8000), '0');
        EXPECT_EQ(cart->ReadIO(0xDF00, 0), '0') << "I/O 2 shows ROML's last page";

        cart->WriteIO(0xDE00, 0x19); // bank 3, GAME asserted: 16K
        EXPECT_EQ(Mode(*cart), "16K");
        EXPECT_EQ(cart->ReadLow(0x8000), '3');
        EXPECT_EQ(cart->ReadHigh(0xA000), '3') << "the same 8K bank at ROMH";
        EXPECT_TRUE(cart->Changed);

        cart->WriteIO(0xDE00, 0x23); // RAM at ROML, ultimax
        EXPECT_EQ(Mode(*cart), "ultimax");
        cart->WriteLow(0x8005, 0x77);
        cart->WriteIO(0xDF07, 0x66);
        EXPECT_EQ(cart->ReadLow(0x8005), 0x77);
        EXPECT_EQ(cart->ReadLow(0x9F07), 0x66) << "I/O 2 is the RAM's last page";
        EXPECT_EQ(cart->ReadIO(0xDF05, 0), 0);
        EXPECT_EQ(cart->ReadHigh(0xE000), '0') << "ROMH stays ROM";
        cart->WriteIO(0xDE00, 0x20);
        EXPECT_EQ(Mode(*cart), "8K");
        cart->WriteIO(0xDE00, 0x00);
        EXPECT_EQ(cart->ReadLow(0x8005), '0') << "ROM again";

        // Switched off: no lines, no registers, until the freeze button.
        cart->WriteIO(0xDE00, 0x04);
        EXPECT_EQ(Mode(*cart), "off");
        cart->WriteIO(0xDE00, 0x01);
        EXPECT_EQ(Mode(*cart), "off");
        EXPECT_EQ(cart->ReadIO(0xDF00, 0x5A), 0x5A);
        EXPECT_TRUE(cart->Freeze());
        EXPECT_TRUE(cart->NmiRequested);
        EXPECT_EQ(Mode(*cart), "ultimax");
        EXPECT_EQ(cart->ReadLow(0x8005), 0x77) << "the freeze maps RAM at ROML";
        EXPECT_FALSE(cart->Freeze()) << "a freeze not yet ended";
        cart->WriteIO(0xDE00, 0x10); // bank 2, ROM: the lines stay ultimax while frozen
        EXPECT_EQ(Mode(*cart), "ultimax");
        EXPECT_EQ(cart->ReadLow(0x8000), '2');
        cart->WriteIO(0xDE00, 0x40); // the freeze ends: the register's lines
        EXPECT_EQ(Mode(*cart), "8K");
        EXPECT_TRUE(cart->Freeze());
        cart->Reset();
        EXPECT_EQ(Mode(*cart), "8K");
        EXPECT_EQ(cart->ReadLow(0x8000), '0');
    }

    // The Action Replay decodes no R/W line: a read of I/O 1 writes the bus value.
    auto ar = BankedCartridge(1, 4);
    EXPECT_EQ(ar->ReadIO(0xDE40, 0x0A), 0x0A); // bank 1, EXROM released: off
    EXPECT_EQ(Mode(*ar), "off");
    EXPECT_EQ(ar->ReadLow(0x8000), '1');
}

// Retro Replay: bank bit 7, the state read at $DE00/$DE01 and the once-only bits of $DE01.
TEST(Cartridge, RetroReplayExtendedRegister) {
    auto rr = BankedCartridge(36, 8);
    rr->WriteIO(0xDE00, 0x88);
    EXPECT_EQ(rr->ReadLow(0x8000), '5');
    EXPECT_EQ(rr->ReadIO(0xDE01, 0), 0x88);

    // Banked RAM in I/O 2 only when allowed; without, I/O 2 is RAM bank 0's last page.
    rr->WriteIO(0xDE00, 0x28); // bank 1, RAM
    rr->WriteIO(0xDF00, 0x11);
    EXPECT_NE(rr->ReadLow(0x9F00), 0x11);
    rr->WriteIO(0xDE00, 0x20);
    EXPECT_EQ(rr->ReadLow(0x9F00), 0x11);

    rr->WriteIO(0xDE01, 0x46); // banked I/O RAM, no freeze, the REU-compatible map
    rr->WriteIO(0xDE01, 0x08); // the once-only bits stay; the bank bits follow
    EXPECT_EQ(rr->ReadIO(0xDE00, 0), 0x4A);
    EXPECT_EQ(rr->ReadLow(0x8000), 0) << "bank 1 of the RAM";
    rr->WriteIO(0xDE00, 0x28);
    rr->WriteIO(0xDE10, 0x22); // the window moved to $DE02-$DEFF, banked
    EXPECT_EQ(rr->ReadLow(0x9E10), 0x22);
    EXPECT_EQ(rr->ReadIO(0xDE10, 0), 0x22);
    EXPECT_EQ(rr->ReadIO(0xDF10, 0x5A), 0x5A) << "I/O 2 is free";
    EXPECT_FALSE(rr->Freeze());
    rr->Reset();
    EXPECT_TRUE(rr->Freeze()) << "a reset makes $DE01 writable again";
}

// Final Cartridge III's register at $DFFF (bank, lines, NMI line, hiding) and its freeze;
// Simons' BASIC's ROMH switched by reads and writes of I/O 1.
TEST(Cartridge, FinalCartridgeAndSimonsBasic) {
    auto fc = BankedCartridge(3, 4, 0x4000);
    ASSERT_NE(fc, nullptr);
    EXPECT_EQ(Mode(*fc), "16K");
    fc->WriteIO(0xDFFF, 0x72); // bank 2, both lines released, NMI line released
    EXPECT_EQ(Mode(*fc), "off");
    EXPECT_EQ(fc->ReadLow(0x8000), '2');
    EXPECT_EQ(fc->ReadIO(0xDE00, 0), '2') << "I/O 1 and I/O 2 show ROML";
    EXPECT_FALSE(fc->NmiRequested);
    fc->WriteIO(0xDF00, 0x03);
    EXPECT_EQ(fc->ReadLow(0x8000), '2') << "only $DFFF is the register";
    fc->WriteIO(0xDFFF, 0x21); // bank 1, EXROM asserted: 8K; the NMI line pulled
    EXPECT_EQ(Mode(*fc), "8K");
    EXPECT_TRUE(fc->NmiRequested);
    fc->NmiRequested = false;
    fc->WriteIO(0xDFFF, 0x01);
    EXPECT_FALSE(fc->NmiRequested) << "a line already pulled gives no second edge";
    fc->WriteIO(0xDFFF, 0xC3); // bank 3, hidden
    fc->WriteIO(0xDFFF, 0x40);
    EXPECT_EQ(fc->ReadLow(0x8000), '3');
    EXPECT_EQ(Mode(*fc), "16K");
    EXPECT_TRUE(fc->Freeze());
    EXPECT_TRUE(fc->NmiRequested);
    EXPECT_EQ(Mode(*fc), "ultimax");
    EXPECT_EQ(fc->ReadHigh(0xE000), '3') << "the bank stays";
    fc->WriteIO(0xDFFF, 0x40); // visible again
    EXPECT_EQ(Mode(*fc), "16K");
    EXPECT_EQ(fc->ReadLow(0x8000), '0');

    auto simons = BankedCartridge(4, 1, 0x4000);
    ASSERT_NE(simons, nullptr);
    EXPECT_EQ(Mode(*simons), "16K");
    EXPECT_EQ(simons->ReadIO(0xDE00, 0x33), 0x33);
    EXPECT_EQ(Mode(*simons), "8K");
    EXPECT_TRUE(simons->Changed);
    simons->WriteIO(0xDE00, 0);
    EXPECT_EQ(Mode(*simons), "16K");
    EXPECT_FALSE(simons->Freeze());
}

// A Retro Replay's state saved and loaded into a fresh cartridge of the same image: the freeze,
// the bank, the RAM at ROML with its bytes and the once-only bits.
TEST(Cartridge, FreezerStateTravels) {
    auto rr = BankedCartridge(36, 8);
    rr->WriteIO(0xDE01, 0x02);
    ASSERT_TRUE(rr->Freeze());
    rr->WriteLow(0x8010, 0x42);
    rr->WriteIO(0xDE00, 0x28); // RAM bank 1, still frozen
    std::string saved;
    TStateArchive out(saved);
    rr->TransferState(out);

    auto again = BankedCartridge(36, 8);
    TStateArchive in(saved.data(), saved.size());
    again->TransferState(in);
    EXPECT_TRUE(in.Complete());
    EXPECT_EQ(Mode(*again), "ultimax");
    EXPECT_EQ(again->ReadLow(0x8010), 0);
    EXPECT_EQ(again->ReadIO(0xDE00, 0), 0x0A) << "bank 1, banking allowed";
    EXPECT_FALSE(again->Freeze()) << "still frozen";
    again->WriteIO(0xDE00, 0x20);
    EXPECT_EQ(again->ReadLow(0x8010), 0x42);
    again->WriteIO(0xDE01, 0x04);
    EXPECT_EQ(again->ReadIO(0xDE00, 0) & 2, 2) << "$DE01 took its one write before the save";
}
