#include "program_window.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

namespace {

using TClock = std::chrono::steady_clock;

bool Poll(const std::function<bool()>& done, int seconds) {
    auto end = TClock::now() + std::chrono::seconds(seconds);
    do {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (TClock::now() < end);
    return false;
}

} // namespace

TProgramWindow::TProgramWindow(const TXDisplay& x, const std::vector<std::string>& arguments,
                               const std::string& characterRom)
    : X(x), Characters(characterRom) {
    Program = X.Spawn(arguments);
    Window = X.FindWindow(Program, 60);
    if (Window) ReadGeometry();
}

void TProgramWindow::ReadGeometry() {
    std::string out = X.Run("xdotool getwindowgeometry --shell " + std::to_string(Window));
    auto value = [&out](const char* key) {
        size_t at = out.find("\n" + std::string(key) + "=");
        return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + std::strlen(key) + 2);
    };
    Left = value("X");
    Top = value("Y");
    Width = value("WIDTH");
    Height = value("HEIGHT");
}

TProgramWindow::~TProgramWindow() {
    TProcessGuard guard{Program};
}

bool TProgramWindow::Focus() const {
    return X.Focus(Window, 30);
}

void TProgramWindow::Keys(const std::string& xdotoolArguments) const {
    X.Run("xdotool " + xdotoolArguments);
}

std::string TProgramWindow::Title() const {
    return X.Run("xdotool getwindowname " + std::to_string(Window));
}

bool TProgramWindow::Picture(TRgbImage& image) const {
    return ReadPpm(X.Run("import -window root -depth 8 ppm:-"), image) && image.Width >= Left + 384 &&
           image.Height >= Top + 272;
}

std::vector<std::string> TProgramWindow::Screen() const {
    TRgbImage image;
    if (!Picture(image)) return {};
    return ScreenText(image, Left, Top, reinterpret_cast<const uint8_t*>(Characters.data()));
}

std::vector<std::string> TProgramWindow::ChooserText() const {
    TRgbImage image;
    if (!Picture(image)) return {};
    // The chooser's cells start at the frame's corner; ScreenText looks 32 pixels right and 35 down.
    return ScreenText(image, Left - 32, Top - 35, reinterpret_cast<const uint8_t*>(Characters.data()) + 2048);
}

bool TProgramWindow::ChooserShown(const TRgbImage& image) const {
    return image.At(Left + 4, Top + 4) != image.At(Left + 4, Top + 12);
}

void TProgramWindow::Snapshot(const std::string& name) const {
    const char* dir = std::getenv("ZANTRIX_TEST_SCREENSHOTS");
    if (!dir || !*dir) return;
    std::string path = std::string(dir) + "/" + name;
    X.Run("import -window root '" + path + ".png'");
    std::ofstream(path + ".txt") << Title();
}

bool TProgramWindow::WaitFor(const std::function<bool(const TRgbImage&)>& done, int seconds) const {
    return Poll(
        [&] {
            TRgbImage image;
            return Picture(image) && done(image);
        },
        seconds);
}

bool TProgramWindow::WaitForScreen(const std::function<bool(const std::vector<std::string>&)>& done,
                                   std::vector<std::string>& screen) const {
    return Poll(
        [&] {
            screen = Screen();
            return done(screen);
        },
        30);
}

bool TProgramWindow::WaitForText(const std::string& text, std::vector<std::string>& screen) const {
    return WaitForScreen([&text](const std::vector<std::string>& s) { return ScreenHas(s, text); }, screen);
}

bool TProgramWindow::WaitForTitle(const std::function<bool(const std::string&)>& done) const {
    return Poll([&] { return done(Title()); }, 30);
}

int TProgramWindow::Close() {
    if (!X.RequestClose(Window)) return -1;
    int status = WaitForExit(Program, 30);
    Program = -1;
    return status;
}

std::vector<std::string> LastLines(const std::vector<std::string>& screen, size_t n) {
    std::vector<std::string> lines;
    for (auto line = screen.rbegin(); line != screen.rend() && lines.size() < n; ++line)
        if (!line->empty()) lines.insert(lines.begin(), *line);
    return lines;
}

std::string LastLine(const std::vector<std::string>& screen) {
    std::vector<std::string> last = LastLines(screen, 1);
    return last.empty() ? std::string() : last[0];
}

bool TypeLineAndReturn(const TProgramWindow& w, const std::string& keys, const std::string& echo,
                       std::vector<std::string>& screen, int delayMs) {
    w.Keys("key --delay " + std::to_string(delayMs) + " " + keys);
    if (!w.WaitForScreen([&echo](const std::vector<std::string>& s) { return LastLine(s) == echo; }, screen))
        return false;
    w.Keys("key Return");
    return true;
}

int TitleSpeedPercent(const std::string& title) {
    size_t frames = title.find("FPS/");
    if (frames == std::string::npos) return -1;
    return std::atoi(title.c_str() + frames + 4);
}
