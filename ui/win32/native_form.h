// The native window of one form: a top-level window with a child window for each control, kept in
// step with the form's state by Sync, and feeding clicks, timer ticks and close requests back to
// the layer.
#pragma once

#include "ui/application.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>
#include <windows.h>

namespace ui {

class NativeForm {
  public:
    NativeForm(TForm& form, TApplication& application);
    NativeForm(const NativeForm&) = delete;
    NativeForm& operator=(const NativeForm&) = delete;
    ~NativeForm();

    HWND Window() const { return window_; }
    HWND WindowOf(const TComponent& component) const;

    // Mirrors every state of the form and its controls into the native windows.
    void Sync();
    void Show();
    // The application has ended: the window may really close now.
    void CloseNatively();

  private:
    // What was last set on a control's native window, starting from what the window was made
    // with. Sync sets a property only where the form wants another value, and reads nothing back:
    // some windows keep no record of what they were given (a bitmap STATIC answers WM_GETFONT with
    // none), and setting a property again redraws the control, which wakes the message loop, so a
    // waiting window went round and round.
    struct Bounds {
        int Left = 0;
        int Top = 0;
        int Width = 0;
        int Height = 0;
        bool operator==(const Bounds&) const = default;
    };
    struct Shown {
        HFONT Font = nullptr;
        bool Enabled = true;
        // Unknown once a bitmap STATIC has sized itself to a new picture.
        std::optional<Bounds> Place = Bounds{};
        std::wstring Text;
        HBITMAP Bitmap = nullptr;
        bool Visible = false;
        // A progress bar is made with the range 0 to 100 and at 0.
        std::pair<int, int> Range{0, 100};
        int Position = 0;
    };

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l);
    LRESULT Handle(UINT message, WPARAM w, LPARAM l);
    void SyncControl(const TControl& control, HWND native, Shown& shown);
    void SyncTimer(const TTimer& timer, UINT_PTR id);
    HFONT FontFor(const TFont& font);
    // A length of the layer's 96-DPI design at the window's DPI.
    int Scaled(int length) const { return MulDiv(length, static_cast<int>(dpi_), 96); }
    HBITMAP BitmapFor(const TImage& image);

    TForm& form_;
    TApplication& application_;
    HWND window_ = nullptr;
    UINT dpi_ = 96;
    std::map<const TComponent*, HWND> controls_;
    std::map<const TComponent*, Shown> shown_;
    std::wstring caption_;
    std::map<UINT_PTR, TComponent*> byId_;
    std::map<UINT_PTR, UINT> runningTimers_;
    std::map<std::tuple<std::string, FontCharset, int>, HFONT> fonts_;
    std::map<const TImage*, std::pair<std::vector<unsigned char>, HBITMAP>> bitmaps_;
    HICON icon_ = nullptr;
    bool closing_ = false;
};

} // namespace ui
