// The host's open-file dialog, drawn into the emulator window with the machine's own character set.
//
// Keyboard driven: Up/Down, Page Up/Down, Home/End move; Enter opens a folder or chooses a file;
// Backspace or Left goes to the parent folder; Esc cancels; typing jumps to the first name that
// starts with what was typed (a pause of a second starts a new name). Folders are listed first, then
// the files matching the filter's patterns (case does not matter, as on the desktop the dialog
// comes from). Only existing files can be chosen.
#pragma once
#include "host/main_window.h"
#include <string>
#include <vector>

struct TChooserEntry {
    std::string Name;
    bool Folder = false;
};

class TFileChooser : public TWindowModal {
  public:
    // patterns: "*.D64;*.PRG" style, separated by ";".
    TFileChooser(const std::string& title, const std::string& filter, const std::string& patterns,
                 const std::string& folder);

    void Draw(uint8_t* frame) override;
    void OnKey(const SDL_KeyboardEvent& key) override;
    void OnText(const char* utf8) override;
    bool Done() const override { return Finished; }

    // Reads the folder's entries again, keeping the selection on the same name where possible.
    void Refresh();
    // Types one character of a name at the given millisecond tick.
    void TypeCharacter(char c, uint32_t tick);

    std::string Title, Filter, Folder;
    std::vector<std::string> Patterns;
    std::vector<TChooserEntry> Entries; // ".." first unless at the root, then folders, then files
    int Selected = 0;
    int Top = 0;        // first entry shown
    std::string Chosen; // full path once a file was chosen
    bool Finished = false;
    std::string Typed; // name typed so far
    uint32_t LastTypedTick = 0;

    static constexpr int kVisibleRows = 27;

  private:
    void Choose();
    void Move(int delta);
    void EnterFolder(const std::string& path);
};

// Shows a chooser in the main window and returns the chosen file's path, or an empty text when it
// was cancelled or there is no window (headless). Starts in the folder of the last choice.
std::string ChooseFile(const std::string& title, const std::string& filter, const std::string& patterns);

// The folder of the last choice (where the next chooser opens); empty before the first.
const std::string& ChooserFolder();
void SetChooserFolder(const std::string& folder);

// True when a file name matches one of the patterns ("*" any run, "?" any one character), case ignored.
bool MatchesFilePattern(const std::string& name, const std::vector<std::string>& patterns);
