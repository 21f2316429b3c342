// What the backend test reads from and does to the native windows of whichever backend is built.
// One small file per backend (native_view_qt.cpp, native_view_win32.cpp) says how; texts come back
// as UTF-8 and sizes in pixels, whatever the backend's own types are.
#pragma once

#include "ui/application.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui::testing {

struct Place {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool operator==(const Place&) const = default;
};

struct Frame {
    bool SystemMenu = false;
    bool CloseButton = false;
    bool MinimizeButton = false;
    bool MaximizeButton = false;
    bool Resizable = false;
    // Painted in the system's button-face colour.
    bool ButtonFaceBackground = false;
};

struct FontSeen {
    std::string Face;
    // The character height in pixels, without the internal leading.
    int Height = 0;
    // The font asks the system for Japanese (Shift-JIS) glyphs.
    bool Japanese = false;
};

// A picture of a window as the system draws it: 0xRRGGBB pixels, row by row from the top.
struct Picture {
    int Width = 0;
    int Height = 0;
    // Where the form's client area begins in the picture, which may have the frame around it.
    int ClientLeft = 0;
    int ClientTop = 0;
    std::vector<std::uint32_t> Pixels;

    std::uint32_t At(int x, int y) const {
        return Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) +
                      static_cast<std::size_t>(x)];
    }
};

struct MessageBoxSeen {
    std::string Title;
    std::string Text;
    bool OnlyOk = false;
};

class NativeView {
  public:
    NativeView();
    NativeView(const NativeView&) = delete;
    NativeView& operator=(const NativeView&) = delete;
    ~NativeView();

    Backend& TheBackend();

    std::string Title(const TForm& form) const;
    // Where the window's outer edge lies on the screen, and the size of its client area.
    Place Window(const TForm& form) const;
    Frame FrameOf(const TForm& form) const;
    bool IsShown(const TForm& form) const;

    Place PlaceOf(const TForm& form, const TComponent& control) const;
    std::string TextOf(const TForm& form, const TComponent& control) const;
    // What a screen reader names the control, and how far a progress bar is filled.
    std::string AccessibleNameOf(const TForm& form, const TComponent& control) const;
    int ProgressOf(const TForm& form, const TComponent& bar) const;
    bool IsEnabled(const TForm& form, const TComponent& control) const;
    bool IsShown(const TForm& form, const TComponent& control) const;
    FontSeen FontOf(const TForm& form, const TComponent& control) const;
    // The label is exactly as big as its text in its font; one that wraps keeps its width, and
    // is as high as its lines, none of them wider than the label.
    bool FitsItsText(const TForm& form, const TComponent& label) const;
    // Enter would press it.
    bool IsDefaultButton(const TForm& form, const TComponent& button) const;

    // The control with the keyboard focus, once the window is the active one; null for none.
    const TComponent* Focused(const TForm& form) const;

    // What the user does: a click with the mouse, Alt with a letter, Tab, the title bar's close
    // button.
    void Click(const TForm& form, const TComponent& button);
    void PressAccessKey(const TForm& form, char letter);
    void PressTab(const TForm& form);
    void AskToClose(const TForm& form);

    // The next message box is read into seen and closed with OK once it is up.
    void CloseNextMessageBox(MessageBoxSeen& seen);

    // What reaches the form's native windows while the action runs: the messages sent or posted
    // to the window and its controls (Win32), the events they get (Qt), one line each, naming the
    // control.
    std::vector<std::string> TrafficDuring(const TForm& form, const std::function<void()>& action);

    // Has every part of the window drawn again from scratch, as a window that was covered and is
    // uncovered is, before the next picture.
    void RepaintWhole(const TForm& form);
    // The window as it is drawn once the changes made so far have been painted, also saved as a
    // PNG file at pathStem plus ".png" unless pathStem is empty.
    Picture PictureOf(const TForm& form, const std::string& pathStem) const;

  private:
    struct Native;
    std::unique_ptr<Native> native_;
};

} // namespace ui::testing
