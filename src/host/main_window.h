// The main window: one SDL window whose client area shows the 384 x 272 frame through the 16-colour
// palette. It opens at a whole multiple of the frame (twice by default), can be resized freely and can
// fill the screen; the picture keeps its proportions, centred on black.
//
// Headless runs never create it, and every operation here does nothing without it.
#pragma once
#include <SDL.h>
#include <cstdint>
#include <string>

constexpr int kFrameWidth = 384, kFrameHeight = 272;
constexpr const char* kProductTitle = "Zantrix/Qiva^Glimmerfax";

// The width of a PAL C64's pixel in units of its height: its dot clock is 7.881984 MHz (4/9 of four
// times the 4.43361875 MHz colour carrier), while square pixels on a 625-line screen come at
// 14.75 MHz, or 7.375 MHz on the C64's 312 non-interlaced lines: 7.375 / 7.881984.
constexpr double kPalPixelAspect = 7.375 / 7.881984;
// The shape of the picture's pixels (1: square, the default), set before the window is created.
void SetPixelAspect(double aspect);

// Creates the window titled as the product's, `scale` times the frame's size; false with a message on
// failure.
bool CreateMainWindow(int scale, std::string& error);
void DestroyMainWindow();
bool MainWindowExists();

void SetMainWindowTitle(const std::string& title);

// Client size as last reported by the window (the frame's size until then).
int ClientWidth();
int ClientHeight();
void SetClientSize(int width, int height);

// Switches between the window and the whole screen.
void ToggleFullScreen();
bool FullScreen();

// Shows a frame of colour numbers 0-15 (384 x 272, stride 384) through the palette (16 RGB triples).
void PresentFrame(const uint8_t* frame, const uint8_t (*palette)[3]);
// Shows a frame the video chip has drawn when the presentation throttle lets it
// (host/presentation_throttle.h).
void PresentDrawnFrame(const uint8_t* frame, const uint8_t (*palette)[3]);
// Shows the last presented frame again (after an expose).
void PresentAgain();

// Takes over the window's drawing and keys until Done: the host's file chooser is one. The frame it
// draws in starts as a copy of the machine's last frame and uses the same palette. The machine stands
// still meanwhile, as behind a modal dialog.
class TWindowModal {
  public:
    virtual ~TWindowModal() = default;
    virtual void Draw(uint8_t* frame) = 0; // 384 x 272 colour numbers
    virtual void OnKey(const SDL_KeyboardEvent& key) = 0;
    virtual void OnText(const char* utf8) {}
    virtual bool Done() const = 0;
};

// Runs the modal's event loop. False at once without a window; false also when the window was closed
// meanwhile (the quit request stays queued for the main loop).
bool RunWindowModal(TWindowModal& modal);
