// CRT images: header and CHIP packets read, damaged images and types not emulated refused with
// the reason; the cartridge's banks, lines and registers by hardware type.
#include "cartridge/cartridge.h"
#include "cartridge/crt_image.h"
#include "common/crt_builder.h"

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
         {std::pair{36, "a cartridge of hardware type 36 (Retro Replay), which this C64 "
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
