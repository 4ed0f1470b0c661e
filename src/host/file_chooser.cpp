#include "host/file_chooser.h"

#include "machine/c64_core.h"
#include <algorithm>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The frame as a 48 x 34 grid of 8 x 8 character cells.
constexpr int kColumns = kFrameWidth / 8, kRows = kFrameHeight / 8;
constexpr int kListRow = 4;
// Colour numbers of the machine's palette.
constexpr uint8_t kBlue = 6, kLightBlue = 14, kWhite = 1, kYellow = 7, kGrey = 15;
constexpr uint32_t kTypingPause = 1000; // ms after which typing starts a new name

std::string LastFolder;

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

bool LessIgnoringCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return Lower(x) < Lower(y); });
}

bool StartsIgnoringCase(const std::string& name, const std::string& prefix) {
    if (prefix.size() > name.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (Lower(name[i]) != Lower(prefix[i])) return false;
    return true;
}

bool WildcardMatch(const char* pattern, const char* name) {
    for (; *pattern; ++pattern, ++name) {
        if (*pattern == '*') {
            for (const char* rest = name;; ++rest) {
                if (WildcardMatch(pattern + 1, rest)) return true;
                if (!*rest) return false;
            }
        }
        if (!*name || (*pattern != '?' && Lower(*pattern) != Lower(*name))) return false;
    }
    return *name == 0;
}

// Screen code of an ASCII character in the machine's upper/lower case character set.
uint8_t ScreenCode(char c) {
    if (c >= 'a' && c <= 'z') return uint8_t(c - 'a' + 1);
    if (c >= 'A' && c <= 'Z') return uint8_t(c - 'A' + 65);
    if (c == '@') return 0;
    if (c == '[') return 27;
    if (c == ']') return 29;
    if (c == '_') return 100; // a line along the bottom of the cell
    if (c >= ' ' && c <= '?') return uint8_t(c);
    return '?';
}

class TCanvas {
  public:
    explicit TCanvas(uint8_t* frame) : Frame(frame) { Font = C64 ? C64->CharacterRom + 0x800 : nullptr; }
    void Fill(int row, int rows, uint8_t colour) {
        std::memset(Frame + row * 8 * kFrameWidth, colour, size_t(rows) * 8 * kFrameWidth);
    }
    void Text(int column, int row, const std::string& text, uint8_t ink, uint8_t paper,
              bool reverse = false) {
        for (size_t i = 0; i < text.size() && column + int(i) < kColumns; ++i)
            Cell(column + int(i), row, ScreenCode(text[i]), ink, paper, reverse);
    }
    void Cell(int column, int row, uint8_t code, uint8_t ink, uint8_t paper, bool reverse) {
        for (int y = 0; y < 8; ++y) {
            uint8_t bits = Font ? Font[code * 8 + y] : 0;
            if (reverse) bits = uint8_t(~bits);
            uint8_t* out = Frame + (row * 8 + y) * kFrameWidth + column * 8;
            for (int x = 0; x < 8; ++x)
                out[x] = (bits & (0x80 >> x)) ? ink : paper;
        }
    }

  private:
    uint8_t* Frame;
    const uint8_t* Font;
};

// The tail of a text that does not fit, marked with "..." in front.
std::string FitLeft(const std::string& text, size_t width) {
    return text.size() <= width ? text : "..." + text.substr(text.size() - (width - 3));
}

} // namespace

const std::string& ChooserFolder() {
    return LastFolder;
}

void SetChooserFolder(const std::string& folder) {
    LastFolder = folder;
}

bool MatchesFilePattern(const std::string& name, const std::vector<std::string>& patterns) {
    for (const std::string& pattern : patterns)
        if (WildcardMatch(pattern.c_str(), name.c_str())) return true;
    return false;
}

TFileChooser::TFileChooser(const std::string& title, const std::string& filter, const std::string& patterns,
                           const std::string& folder)
    : Title(title), Filter(filter) {
    std::string rest = patterns;
    while (!rest.empty()) {
        size_t semicolon = rest.find(';');
        std::string pattern = rest.substr(0, semicolon);
        if (!pattern.empty()) Patterns.push_back(pattern);
        rest = semicolon == std::string::npos ? std::string() : rest.substr(semicolon + 1);
    }
    EnterFolder(folder);
}

void TFileChooser::EnterFolder(const std::string& path) {
    std::error_code error;
    fs::path folder = fs::absolute(path.empty() ? fs::path(".") : fs::path(path), error).lexically_normal();
    if (!fs::is_directory(folder, error)) folder = fs::current_path(error);
    std::string previous = Folder;
    Folder = folder.string();
    if (Folder.size() > 1 && Folder.back() == '/') Folder.pop_back();
    Selected = Top = 0;
    Refresh();
    // Coming up from a folder, the selection rests on it.
    if (!previous.empty() && previous.size() > Folder.size()) {
        std::string child = fs::path(previous).filename().string();
        for (size_t i = 0; i < Entries.size(); ++i)
            if (Entries[i].Folder && Entries[i].Name == child) Selected = int(i);
        Move(0);
    }
}

void TFileChooser::Refresh() {
    std::string current = Selected < int(Entries.size()) ? Entries[size_t(Selected)].Name : std::string();
    std::vector<TChooserEntry> folders, files;
    std::error_code error;
    for (fs::directory_iterator it(Folder, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        std::error_code kindError;
        if (it->is_directory(kindError))
            folders.push_back({name, true});
        else if (it->is_regular_file(kindError) && MatchesFilePattern(name, Patterns))
            files.push_back({name, false});
    }
    auto byName = [](const TChooserEntry& a, const TChooserEntry& b) {
        return LessIgnoringCase(a.Name, b.Name);
    };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    Entries.clear();
    if (Folder != "/") Entries.push_back({"..", true});
    Entries.insert(Entries.end(), folders.begin(), folders.end());
    Entries.insert(Entries.end(), files.begin(), files.end());
    Selected = 0;
    for (size_t i = 0; i < Entries.size(); ++i)
        if (Entries[i].Name == current) Selected = int(i);
    Move(0);
}

void TFileChooser::Move(int delta) {
    int count = int(Entries.size());
    Selected = std::clamp(Selected + delta, 0, std::max(count - 1, 0));
    if (Selected < Top) Top = Selected;
    if (Selected >= Top + kVisibleRows) Top = Selected - kVisibleRows + 1;
    Top = std::clamp(Top, 0, std::max(count - kVisibleRows, 0));
}

void TFileChooser::Choose() {
    if (Entries.empty()) return;
    const TChooserEntry& entry = Entries[size_t(Selected)];
    fs::path path = fs::path(Folder) / entry.Name;
    if (entry.Folder) {
        EnterFolder(entry.Name == ".." ? fs::path(Folder).parent_path().string() : path.string());
        return;
    }
    // The file must still exist; one that went away meanwhile is dropped from the list.
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
        Refresh();
        return;
    }
    Chosen = path.string();
    LastFolder = Folder;
    Finished = true;
}

void TFileChooser::OnKey(const SDL_KeyboardEvent& key) {
    if (key.type != SDL_KEYDOWN) return;
    switch (key.keysym.sym) {
    case SDLK_UP: Move(-1); break;
    case SDLK_DOWN: Move(1); break;
    case SDLK_PAGEUP: Move(-kVisibleRows); break;
    case SDLK_PAGEDOWN: Move(kVisibleRows); break;
    case SDLK_HOME: Move(-int(Entries.size())); break;
    case SDLK_END: Move(int(Entries.size())); break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: Choose(); break;
    case SDLK_BACKSPACE:
    case SDLK_LEFT:
        if (Folder != "/") EnterFolder(fs::path(Folder).parent_path().string());
        break;
    case SDLK_RIGHT:
        if (!Entries.empty() && Entries[size_t(Selected)].Folder) Choose();
        break;
    case SDLK_ESCAPE:
        Chosen.clear();
        Finished = true;
        break;
    default:
        // Names are typed by key, so the chooser works without the host's text input.
        if (key.keysym.sym > 32 && key.keysym.sym < 127) TypeCharacter(char(key.keysym.sym), SDL_GetTicks());
        break;
    }
}

void TFileChooser::OnText(const char*) {}

void TFileChooser::TypeCharacter(char c, uint32_t tick) {
    if (tick - LastTypedTick > kTypingPause) Typed.clear();
    LastTypedTick = tick;
    Typed += c;
    for (size_t i = 0; i < Entries.size(); ++i) {
        if (Entries[i].Name != ".." && StartsIgnoringCase(Entries[i].Name, Typed)) {
            Selected = int(i);
            Move(0);
            return;
        }
    }
}

void TFileChooser::Draw(uint8_t* frame) {
    TCanvas canvas(frame);
    canvas.Fill(0, kRows, kBlue);
    std::string title = " " + Title;
    title.resize(kColumns, ' ');
    canvas.Text(0, 0, title, kWhite, kBlue, true);
    canvas.Text(1, 1, FitLeft(Folder, kColumns - 2), kYellow, kBlue);
    canvas.Text(1, 2, FitLeft(Filter, kColumns - 2), kGrey, kBlue);
    for (int row = 0; row < kVisibleRows && Top + row < int(Entries.size()); ++row) {
        const TChooserEntry& entry = Entries[size_t(Top + row)];
        std::string line = " " + entry.Name + (entry.Folder ? "/" : "");
        if (line.size() > size_t(kColumns - 2)) line = line.substr(0, kColumns - 5) + "...";
        line.resize(kColumns - 2, ' ');
        bool selected = Top + row == Selected;
        canvas.Text(1, kListRow + row, line, selected ? kWhite : kLightBlue, kBlue, selected);
    }
    if (Entries.empty()) canvas.Text(2, kListRow, "(empty)", kGrey, kBlue);
    canvas.Text(1, kRows - 2, "Enter open  Esc cancel  Backspace up", kGrey, kBlue);
    canvas.Text(1, kRows - 1, "Type a name to jump to it", kGrey, kBlue);
}

std::string ChooseFile(const std::string& title, const std::string& filter, const std::string& patterns) {
    if (!MainWindowExists()) return std::string();
    TFileChooser chooser(title, filter, patterns, LastFolder);
    bool shown = RunWindowModal(chooser);
    // Key releases went to the chooser: no key of the machine may stay held down.
    if (C64) C64->ReleaseAllKeys();
    return shown ? chooser.Chosen : std::string();
}
