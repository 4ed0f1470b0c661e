#include "support/rom_images.h"

#include "common/rom_env.h"
#include "common/scoped_env.h"
#include "common/temp_dir.h"
#include "support/crc32.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace {

namespace fs = std::filesystem;

class RomImagesTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(Scratch.Ok());
        fs::create_directories(Root / "home");
        // Only the folders a test creates may be found.
        Env = std::make_unique<TScopedEnv>("ZANTRIX_ROMS", std::nullopt);
        Home = std::make_unique<TScopedEnv>("HOME", (Root / "home").string());
    }

    // Writes an image of `size` bytes, all `fill`, into root/folder.
    fs::path Write(const std::string& folder, const std::string& name, size_t size, uint8_t fill) {
        fs::create_directories(Root / folder);
        fs::path file = Root / folder / name;
        std::ofstream(file, std::ios::binary) << std::string(size, char(fill));
        return file;
    }
    void WriteAll(const std::string& folder, uint8_t fill) {
        Write(folder, "basic-901226-01.bin", 8192, fill);
        Write(folder, "characters-901225-01.bin", 4096, fill);
        Write(folder, "kernal-901227-03.bin", 8192, fill);
    }
    std::string Folder(const std::string& folder) { return (Root / folder).string(); }

    TTempDir Scratch{"roms"};
    const fs::path Root = Scratch.Path();
    std::unique_ptr<TScopedEnv> Env, Home;
    TRomImages Images{};
    std::string Report;
};

TEST(RomImages, RealImagesLoadWithoutWarnings) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    auto images = std::make_unique<TRomImages>();
    std::string report;
    ASSERT_TRUE(LoadRomImages(roms, *images, report)) << report;
    EXPECT_EQ(report, "");
    EXPECT_EQ(Crc32(images->Basic, sizeof images->Basic), 0xF833D117u);
    EXPECT_EQ(Crc32(images->Characters, sizeof images->Characters), 0xEC4272EEu);
    EXPECT_EQ(Crc32(images->Kernal, sizeof images->Kernal), 0xDBE3E7C7u);
    EXPECT_NE(DescribeRomSources().find(roms), std::string::npos);
}

TEST_F(RomImagesTest, AliasesAreFoundAndUnknownChecksumsOnlyWarn) {
    Write("a", "basic", 8192, 1);
    Write("a", "chargen", 4096, 2);
    Write("a", "kernal", 8192, 3);
    ASSERT_TRUE(LoadRomImages(Folder("a"), Images, Report)) << Report;
    EXPECT_EQ(Images.Basic[8191], 1);
    EXPECT_EQ(Images.Characters[0], 2);
    EXPECT_EQ(Images.Kernal[100], 3);
    for (const char* name : {"/a/basic:", "/a/chargen:", "/a/kernal:"})
        EXPECT_NE(Report.find(name), std::string::npos) << name << " not named in:\n" << Report;
    EXPECT_NE(Report.find("warning"), std::string::npos);
}

TEST_F(RomImagesTest, SearchOrderOptionThenEnvironmentThenHome) {
    WriteAll("option", 0x11);
    WriteAll("env", 0x22);
    WriteAll("home/.local/share/zantrix/roms", 0x33);
    {
        TScopedEnv env("ZANTRIX_ROMS", Folder("env"));
        ASSERT_TRUE(LoadRomImages(Folder("option"), Images, Report)) << Report;
        EXPECT_EQ(Images.Kernal[0], 0x11);
        ASSERT_TRUE(LoadRomImages("", Images, Report)) << Report;
        EXPECT_EQ(Images.Kernal[0], 0x22);
    }
    ASSERT_TRUE(LoadRomImages("", Images, Report)) << Report;
    EXPECT_EQ(Images.Kernal[0], 0x33);
    // An image missing from the first folder comes from the next one that has it.
    fs::remove(Root / "option" / "characters-901225-01.bin");
    ASSERT_TRUE(LoadRomImages(Folder("option"), Images, Report)) << Report;
    EXPECT_EQ(Images.Characters[0], 0x33);
    EXPECT_EQ(Images.Basic[0], 0x11);
}

TEST_F(RomImagesTest, WrongSizeIsRefusedNamingTheFile) {
    WriteAll("a", 0);
    fs::path bad = Write("a", "kernal-901227-03.bin", 8191, 0);
    EXPECT_FALSE(LoadRomImages(Folder("a"), Images, Report));
    EXPECT_NE(Report.find(bad.string() + ": wrong size, 8191 bytes where 8192"), std::string::npos) << Report;
}

TEST_F(RomImagesTest, MissingImagesListFoldersAndFiles) {
    Write("a", "chargen", 4096, 0);
#ifdef ZANTRIX_EMBED_ROMS_DIR
    // This build carries the images: they fill in for the missing ones.
    ASSERT_TRUE(LoadRomImages(Folder("a"), Images, Report)) << Report;
    EXPECT_EQ(Crc32(Images.Kernal, sizeof Images.Kernal), 0xDBE3E7C7u);
    EXPECT_NE(DescribeRomSources().find("KERNAL: built in"), std::string::npos) << DescribeRomSources();
    return;
#endif
    EXPECT_FALSE(LoadRomImages(Folder("a"), Images, Report));
    for (const std::string& part : std::vector<std::string>{
             "basic-901226-01.bin (or basic)", "kernal-901227-03.bin (or kernal)", Folder("a") + " (--roms)",
             "home/.local/share/zantrix/roms", "beside the executable"})
        EXPECT_NE(Report.find(part), std::string::npos) << part << " not in:\n" << Report;
    EXPECT_EQ(Report.find("characters-901225-01.bin"), std::string::npos) << Report;
}

TEST(RomImages, RealDriveImageLoadsWithoutWarnings) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    auto image = std::make_unique<TDriveRomImage>();
    std::string report;
    ASSERT_TRUE(LoadDriveRomImage(roms, *image, report)) << report;
    EXPECT_EQ(report, "");
    EXPECT_EQ(Crc32(image->Dos, sizeof image->Dos), 0x57224CDEu);
    EXPECT_NE(DescribeRomSources().find("1541 DOS ROM: " + roms), std::string::npos) << DescribeRomSources();
}

// The drive's image: the 1541's before the 1541-II's before the alias within a folder, folders in
// the C64 images' order, a wrong size refused, an unknown CRC-32 only warned about.
TEST_F(RomImagesTest, DriveImageSearchSizeAndChecksum) {
    Write("a", "dos1541", 16384, 3);
    Write("a", "dos1541ii-251968-03.bin", 16384, 2);
    Write("home/.local/share/zantrix/roms", "dos1541-325302-01+901229-05.bin", 16384, 1);
    TDriveRomImage image{};
    ASSERT_TRUE(LoadDriveRomImage(Folder("a"), image, Report)) << Report;
    EXPECT_EQ(image.Dos[0], 2);
    EXPECT_NE(Report.find("warning: " + Folder("a") + "/dos1541ii-251968-03.bin: unknown CRC-32"),
              std::string::npos)
        << Report;
    fs::remove(Root / "a" / "dos1541ii-251968-03.bin");
    ASSERT_TRUE(LoadDriveRomImage(Folder("a"), image, Report)) << Report;
    EXPECT_EQ(image.Dos[16383], 3);
    ASSERT_TRUE(LoadDriveRomImage("", image, Report)) << Report;
    EXPECT_EQ(image.Dos[0], 1);

    fs::path bad = Write("a", "dos1541", 8192, 3);
    EXPECT_FALSE(LoadDriveRomImage(Folder("a"), image, Report));
    EXPECT_NE(Report.find(bad.string() + ": wrong size, 8192 bytes where 16384"), std::string::npos)
        << Report;
    EXPECT_NE(Report.find("the true drive is unavailable"), std::string::npos) << Report;
}

TEST_F(RomImagesTest, MissingDriveImageSaysTheTrueDriveIsUnavailable) {
    TDriveRomImage image{};
    EXPECT_FALSE(LoadDriveRomImage(Folder("a"), image, Report));
    for (const std::string& part :
         std::vector<std::string>{"1541 drive ROM image is missing, so the true drive is unavailable",
                                  "dos1541-325302-01+901229-05.bin", "dos1541ii-251968-03.bin",
                                  Folder("a") + " (--roms)", "home/.local/share/zantrix/roms"})
        EXPECT_NE(Report.find(part), std::string::npos) << part << " not in:\n" << Report;
}

} // namespace
