// The file chooser's list, keys and typing, without a window.
#include "host/file_chooser.h"

#include "common/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

SDL_KeyboardEvent Key(SDL_Keycode code) {
    SDL_KeyboardEvent key{};
    key.type = SDL_KEYDOWN;
    key.keysym.sym = code;
    return key;
}

std::vector<std::string> Names(const TFileChooser& chooser) {
    std::vector<std::string> names;
    for (const TChooserEntry& entry : chooser.Entries)
        names.push_back(entry.Name + (entry.Folder ? "/" : ""));
    return names;
}

class FileChooserTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(Scratch.Ok());
        fs::create_directories(Dir / "sub");
        fs::create_directories(Dir / "Games");
        for (const char* name : {"b.d64", "A.PRG", "c.txt", ".hidden.d64", "tune.sid", "z.P00"})
            std::ofstream(Dir / name) << "x";
    }
    TTempDir Scratch{"chooser"};
    const fs::path Dir = Scratch.Path();
};

} // namespace

TEST(FilePattern, MatchesIgnoringCase) {
    std::vector<std::string> patterns = {"*.D64", "*.PRG"};
    struct {
        const char* name;
        bool match;
    } cases[] = {{"game.d64", true},   {"GAME.D64", true}, {"x.Prg", true}, {"d64", false},
                 {"a.d64.bak", false}, {"a.d6", false},    {".d64", true},  {"a.sid", false}};
    for (auto c : cases)
        EXPECT_EQ(MatchesFilePattern(c.name, patterns), c.match) << c.name;
    EXPECT_TRUE(MatchesFilePattern("ab.d64", {"a?.D64"}));
    EXPECT_FALSE(MatchesFilePattern("abc.d64", {"a?.D64"}));
}

TEST_F(FileChooserTest, ListsFoldersThenMatchingFiles) {
    TFileChooser all("Open", "C64 files", "*.D64;*.P00;*.PRG;*.SID", Dir.string());
    EXPECT_EQ(Names(all),
              (std::vector<std::string>{"../", "Games/", "sub/", "A.PRG", "b.d64", "tune.sid", "z.P00"}));
    TFileChooser disks("Open disc image", "Commodore Disc Images (*.d64)", "*.D64", Dir.string());
    EXPECT_EQ(Names(disks), (std::vector<std::string>{"../", "Games/", "sub/", "b.d64"}));
}

TEST_F(FileChooserTest, KeysMoveChooseEnterFoldersAndCancel) {
    TFileChooser chooser("Open", "", "*.D64;*.PRG", Dir.string());
    chooser.OnKey(Key(SDLK_END));
    EXPECT_EQ(chooser.Entries[size_t(chooser.Selected)].Name, "b.d64");
    chooser.OnKey(Key(SDLK_UP));
    chooser.OnKey(Key(SDLK_RETURN));
    EXPECT_TRUE(chooser.Done());
    EXPECT_EQ(chooser.Chosen, (Dir / "A.PRG").string());

    TFileChooser folders("Open", "", "*.D64", Dir.string());
    folders.OnKey(Key(SDLK_HOME));
    folders.OnKey(Key(SDLK_DOWN));
    folders.OnKey(Key(SDLK_DOWN));
    folders.OnKey(Key(SDLK_RETURN)); // into sub
    EXPECT_EQ(folders.Folder, (Dir / "sub").string());
    EXPECT_EQ(Names(folders), std::vector<std::string>{"../"});
    EXPECT_FALSE(folders.Done());
    folders.OnKey(Key(SDLK_BACKSPACE)); // back, resting on sub
    EXPECT_EQ(folders.Folder, Dir.string());
    EXPECT_EQ(folders.Entries[size_t(folders.Selected)].Name, "sub");
    folders.OnKey(Key(SDLK_ESCAPE));
    EXPECT_TRUE(folders.Done());
    EXPECT_EQ(folders.Chosen, "");
}

TEST_F(FileChooserTest, TypingJumpsToNamesAndAFileThatVanishedIsNotChosen) {
    TFileChooser chooser("Open", "", "*.D64;*.PRG;*.SID", Dir.string());
    chooser.TypeCharacter('t', 1000);
    EXPECT_EQ(chooser.Entries[size_t(chooser.Selected)].Name, "tune.sid");
    chooser.TypeCharacter('s', 1200); // "ts": nothing, the selection stays
    EXPECT_EQ(chooser.Entries[size_t(chooser.Selected)].Name, "tune.sid");
    chooser.TypeCharacter('s', 3000); // after a pause a new name starts
    EXPECT_EQ(chooser.Entries[size_t(chooser.Selected)].Name, "sub");
    chooser.TypeCharacter('B', 5000);
    EXPECT_EQ(chooser.Entries[size_t(chooser.Selected)].Name, "b.d64");

    fs::remove(Dir / "b.d64");
    chooser.OnKey(Key(SDLK_RETURN));
    EXPECT_FALSE(chooser.Done());
    EXPECT_EQ(Names(chooser).back(), "tune.sid");
}

TEST_F(FileChooserTest, DrawsTitleAndSelection) {
    TFileChooser chooser("Open", "C64 files", "*.D64", Dir.string());
    std::vector<uint8_t> frame(kFrameWidth * kFrameHeight, 0);
    chooser.Draw(frame.data());
    // Blue background, the title bar in reverse and the selected row marked.
    EXPECT_EQ(frame[kFrameWidth * 100 + 380], 6);
    auto rowHas = [&](int cellRow, uint8_t colour) {
        for (int y = cellRow * 8; y < cellRow * 8 + 8; ++y)
            for (int x = 8; x < kFrameWidth - 8; ++x)
                if (frame[size_t(y) * kFrameWidth + size_t(x)] == colour) return true;
        return false;
    };
    EXPECT_TRUE(rowHas(0, 1));
    EXPECT_TRUE(rowHas(4, 1)); // ".." selected
    EXPECT_FALSE(rowHas(5, 1));
}
