// The native window of one form on Win32. The window's border and title-bar buttons follow the
// form's BorderStyle and BorderIcons when the window is made; its client area is the form's
// client size. Labels are STATIC windows without access-key prefixes, pictures STATIC bitmaps
// drawn at their own size, bars the common controls' progress bars, whose window text is the
// name a screen reader gives them, buttons BUTTON windows that lie above every other control.
#include "ui/win32/native_form.h"

#include "ui/win32/wide_text.h"

#include <algorithm>
#include <commctrl.h>

namespace ui {

namespace {

constexpr wchar_t FormClass[] = L"SorvexForm";
constexpr UINT_PTR FirstControlId = 100;
// The layer's coordinates and font heights are those of a screen at 96 DPI (100 %).
constexpr UINT DesignDpi = 96;

HINSTANCE Instance() {
    return GetModuleHandleW(nullptr);
}

void RegisterFormClass(WNDPROC procedure) {
    static const bool registered = [procedure] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = Instance();
        windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        windowClass.lpszClassName = FormClass;
        return RegisterClassExW(&windowClass) != 0;
    }();
    (void)registered;
}

DWORD StyleOf(const TForm& form) {
    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_CLIPCHILDREN;
    if (form.BorderStyle == TBorderStyle::Sizeable) {
        style |= WS_THICKFRAME;
    }
    if (form.BorderIcons.SystemMenu) {
        style |= WS_SYSMENU;
        style |= form.BorderIcons.Minimize ? WS_MINIMIZEBOX : 0;
        style |= form.BorderIcons.Maximize ? WS_MAXIMIZEBOX : 0;
    }
    return style;
}

SIZE OuterSize(HWND window, int clientWidth, int clientHeight) {
    RECT frame{0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)));
    return {frame.right - frame.left, frame.bottom - frame.top};
}

// The window's DPI where the system tells it per window (Windows 10 1607 on), else the screen's.
UINT DpiOf(HWND window) {
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow =
        reinterpret_cast<GetDpiForWindowFunction>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow != nullptr) {
        if (const UINT dpi = getDpiForWindow(window); dpi != 0) {
            return dpi;
        }
    }
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : DesignDpi;
}

// The picture drawn at the window's scale, smoothed rather than with doubled pixels.
HBITMAP ScaledBitmap(HBITMAP bitmap, UINT dpi) {
    BITMAP size{};
    if (bitmap == nullptr || dpi == DesignDpi || GetObjectW(bitmap, sizeof size, &size) == 0) {
        return bitmap;
    }
    const int width = MulDiv(size.bmWidth, static_cast<int>(dpi), DesignDpi);
    const int height = MulDiv(size.bmHeight, static_cast<int>(dpi), DesignDpi);
    HDC screen = GetDC(nullptr);
    HDC from = CreateCompatibleDC(screen);
    HDC to = CreateCompatibleDC(screen);
    HBITMAP scaled = CreateCompatibleBitmap(screen, width, height);
    const HGDIOBJ oldFrom = SelectObject(from, bitmap);
    const HGDIOBJ oldTo = SelectObject(to, scaled);
    SetStretchBltMode(to, HALFTONE);
    SetBrushOrgEx(to, 0, 0, nullptr);
    StretchBlt(to, 0, 0, width, height, from, 0, 0, size.bmWidth, size.bmHeight, SRCCOPY);
    SelectObject(from, oldFrom);
    SelectObject(to, oldTo);
    DeleteDC(from);
    DeleteDC(to);
    ReleaseDC(nullptr, screen);
    DeleteObject(bitmap);
    return scaled;
}

int SystemColorIndex(SystemColor color) {
    return color == SystemColor::ButtonFace ? COLOR_BTNFACE : COLOR_WINDOWTEXT;
}

// Sets the text where it differs from the one set last, and returns whether it did.
bool SetText(HWND window, std::wstring& set, const AnsiString& text) {
    std::wstring wide = WideFromCodePage932(text);
    if (wide == set) {
        return false;
    }
    SetWindowTextW(window, wide.c_str());
    set = std::move(wide);
    return true;
}

// Moves and sizes the top-level window only where it lies elsewhere, and returns whether it did.
// Sync runs around every wait of the message loop, and under Wine a SetWindowPos of the top-level
// window to the place it already has ends the next wait without any message, so a waiting window
// went round and round. The window's own place is read, as the user may move it.
bool Place(HWND window, int left, int top, int width, int height, bool keepPosition) {
    RECT now;
    GetWindowRect(window, &now);
    const bool moved = !keepPosition && (now.left != left || now.top != top);
    if (!moved && now.right - now.left == width && now.bottom - now.top == height) {
        return false;
    }
    SetWindowPos(window, nullptr, left, top, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE | (keepPosition ? SWP_NOMOVE : 0));
    return true;
}

// The size that a label's text takes in its font, lines broken at "\n" and, for a label that
// wraps, between words where they would pass its width; a STATIC draws its text with the same
// breaks.
SIZE TextSize(HWND label, const TLabel& shown, HFONT font, int wrapWidth) {
    const std::wstring wide = WideFromCodePage932(shown.Caption);
    HDC context = GetDC(label);
    const HGDIOBJ previous = SelectObject(context, font);
    RECT box{0, 0, shown.WordWrap ? wrapWidth : 0, 0};
    DrawTextW(context, wide.c_str(), static_cast<int>(wide.size()), &box,
              DT_CALCRECT | DT_LEFT | DT_NOPREFIX | DT_EXPANDTABS |
                  (shown.WordWrap ? DT_WORDBREAK : 0));
    SelectObject(context, previous);
    ReleaseDC(label, context);
    return {shown.WordWrap ? wrapWidth : box.right - box.left, box.bottom - box.top};
}

// A Windows bitmap file: its file header, then the header and colours that CreateDIBitmap takes
// (copied to aligned memory), then the pixels at the offset that the file header gives.
HBITMAP BitmapFromFile(const std::vector<unsigned char>& file) {
    BITMAPFILEHEADER header{};
    if (file.size() < sizeof header + sizeof(BITMAPINFOHEADER) || file[0] != 'B' ||
        file[1] != 'M') {
        return nullptr;
    }
    std::copy_n(file.begin(), sizeof header, reinterpret_cast<unsigned char*>(&header));
    if (header.bfOffBits >= file.size() || header.bfOffBits < sizeof header) {
        return nullptr;
    }
    const std::vector<unsigned char> rest(file.begin() + sizeof header, file.end());
    const auto* info = reinterpret_cast<const BITMAPINFO*>(rest.data());
    const unsigned char* pixels = rest.data() + (header.bfOffBits - sizeof header);
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap =
        CreateDIBitmap(screen, &info->bmiHeader, CBM_INIT, pixels, info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    return bitmap;
}

} // namespace

NativeForm::NativeForm(TForm& form, TApplication& application)
    : form_(form), application_(application) {
    RegisterFormClass(&NativeForm::Procedure);
    window_ = CreateWindowExW(0, FormClass, L"", StyleOf(form), form.Left, form.Top, CW_USEDEFAULT,
                              CW_USEDEFAULT, nullptr, nullptr, Instance(), this);
    dpi_ = DpiOf(window_);
    if (!form.Icon.empty()) {
        icon_ = CreateIconFromResourceEx(const_cast<PBYTE>(form.Icon.data()),
                                         static_cast<DWORD>(form.Icon.size()), TRUE, 0x00030000, 0,
                                         0, LR_DEFAULTCOLOR);
        SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
        SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
    }
    UINT_PTR id = FirstControlId;
    std::vector<std::pair<const TButton*, HWND>> buttons;
    for (const auto& component : form.Components()) {
        byId_[id] = component.get();
        const wchar_t* nativeClass = nullptr;
        DWORD style = WS_CHILD | WS_CLIPSIBLINGS;
        if (dynamic_cast<TButton*>(component.get()) != nullptr) {
            nativeClass = L"BUTTON";
            style |= WS_TABSTOP | BS_PUSHBUTTON;
        } else if (dynamic_cast<TLabel*>(component.get()) != nullptr) {
            nativeClass = L"STATIC";
            style |= SS_LEFT | SS_NOPREFIX;
        } else if (dynamic_cast<TImage*>(component.get()) != nullptr) {
            nativeClass = L"STATIC";
            style |= SS_BITMAP;
        } else if (dynamic_cast<TProgressBar*>(component.get()) != nullptr) {
            nativeClass = PROGRESS_CLASSW;
        }
        if (nativeClass != nullptr) {
            HWND native = CreateWindowExW(0, nativeClass, L"", style, 0, 0, 0, 0, window_,
                                          reinterpret_cast<HMENU>(id), Instance(), nullptr);
            controls_[component.get()] = native;
            shown_[component.get()] = Shown{};
            if (auto* button = dynamic_cast<const TButton*>(component.get())) {
                buttons.emplace_back(button, native);
            }
        }
        ++id;
    }
    // Windows stacks each new child below its elder siblings; the layer paints in creation order,
    // later controls above earlier ones, and buttons above all. Tab goes from the top of the stack
    // down, so the first button in the tab order goes on top.
    for (const auto& component : form.Components()) {
        if (const auto found = controls_.find(component.get()); found != controls_.end()) {
            SetWindowPos(found->second, HWND_TOP, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
    }
    std::stable_sort(buttons.begin(), buttons.end(), [](const auto& a, const auto& b) {
        return a.first->TabOrder > b.first->TabOrder;
    });
    for (const auto& [button, native] : buttons) {
        SetWindowPos(native, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    Sync();
}

NativeForm::~NativeForm() {
    if (IsWindow(window_)) {
        closing_ = true;
        DestroyWindow(window_);
    }
    for (const auto& [key, font] : fonts_) {
        DeleteObject(font);
    }
    for (const auto& [image, shown] : bitmaps_) {
        DeleteObject(shown.second);
    }
    if (icon_ != nullptr) {
        DestroyIcon(icon_);
    }
}

HWND NativeForm::WindowOf(const TComponent& component) const {
    const auto found = controls_.find(&component);
    return found == controls_.end() ? nullptr : found->second;
}

void NativeForm::Sync() {
    SetText(window_, caption_, form_.Caption);
    const SIZE outer = OuterSize(window_, Scaled(form_.ClientWidth), Scaled(form_.ClientHeight));
    // Once shown, the window stays where the user moved it.
    Place(window_, Scaled(form_.Left), Scaled(form_.Top), outer.cx, outer.cy,
          IsWindowVisible(window_) != FALSE);
    for (const auto& component : form_.Components()) {
        if (auto* control = dynamic_cast<const TControl*>(component.get())) {
            SyncControl(*control, controls_.at(control), shown_.at(control));
        }
    }
    for (const auto& [id, component] : byId_) {
        if (auto* timer = dynamic_cast<const TTimer*>(component)) {
            SyncTimer(*timer, id);
        }
    }
}

// A control draws some changes at once, at the size it has at that moment (a STATIC its new text),
// and a control that grows has only its new strip drawn again: a label set to a longer text and
// then widened kept the start of the text as it was drawn into the narrow size, broken off, beside
// the end drawn whole in the new strip. So the size goes before the text, and a control that
// changed in any way is drawn again whole.
void NativeForm::SyncControl(const TControl& control, HWND native, Shown& shown) {
    bool changed = false;
    const HFONT font = FontFor(form_.FontOf(control));
    if (shown.Font != font) {
        SendMessageW(native, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        shown.Font = font;
        changed = true;
    }
    if (shown.Enabled != control.Enabled) {
        EnableWindow(native, control.Enabled);
        shown.Enabled = control.Enabled;
        changed = true;
    }
    SIZE size{Scaled(control.Width), Scaled(control.Height)};
    const AnsiString* text = nullptr;
    if (auto* button = dynamic_cast<const TButton*>(&control)) {
        text = &button->Caption;
    } else if (auto* label = dynamic_cast<const TLabel*>(&control)) {
        text = &label->Caption;
        if (label->AutoSize) {
            size = TextSize(native, *label, font, Scaled(label->Width));
        }
    } else if (auto* bar = dynamic_cast<const TProgressBar*>(&control)) {
        text = &bar->AccessibleName;
        if (shown.Range != std::pair{bar->Min, bar->Max}) {
            SendMessageW(native, PBM_SETRANGE32, static_cast<WPARAM>(bar->Min),
                         static_cast<LPARAM>(bar->Max));
            shown.Range = {bar->Min, bar->Max};
            changed = true;
        }
        if (shown.Position != bar->Position) {
            SendMessageW(native, PBM_SETPOS, static_cast<WPARAM>(bar->Position), 0);
            shown.Position = bar->Position;
        }
    } else if (auto* image = dynamic_cast<const TImage*>(&control)) {
        const HBITMAP bitmap = BitmapFor(*image);
        if (shown.Bitmap != bitmap) {
            SendMessageW(native, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
            shown.Bitmap = bitmap;
            // The STATIC has taken the picture's size.
            shown.Place.reset();
            changed = true;
        }
    }
    // After the picture, which resizes a bitmap STATIC to itself: the box cuts it off.
    const Bounds bounds{Scaled(control.Left), Scaled(control.Top), size.cx, size.cy};
    if (shown.Place != bounds) {
        SetWindowPos(native, nullptr, bounds.Left, bounds.Top, bounds.Width, bounds.Height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        shown.Place = bounds;
        changed = true;
    }
    if (text != nullptr) {
        changed = SetText(native, shown.Text, *text) || changed;
    }
    if (shown.Visible != control.Visible) {
        ShowWindow(native, control.Visible ? SW_SHOWNA : SW_HIDE);
        shown.Visible = control.Visible;
    }
    if (changed && control.Visible) {
        InvalidateRect(native, nullptr, TRUE);
    }
}

void NativeForm::SyncTimer(const TTimer& timer, UINT_PTR id) {
    const bool running = timer.Enabled && timer.Interval > 0 && timer.OnTimer;
    const auto found = runningTimers_.find(id);
    const UINT interval = static_cast<UINT>(timer.Interval);
    if (running && (found == runningTimers_.end() || found->second != interval)) {
        SetTimer(window_, id, interval, nullptr);
        runningTimers_[id] = interval;
    } else if (!running && found != runningTimers_.end()) {
        KillTimer(window_, id);
        runningTimers_.erase(found);
    }
}

// Fonts by name, character set and height at the window's DPI, made once and kept for the
// window's life.
HFONT NativeForm::FontFor(const TFont& font) {
    const int height = Scaled(font.Height);
    const auto key = std::make_tuple(font.Name, font.Charset, height);
    const auto found = fonts_.find(key);
    if (found != fonts_.end()) {
        return found->second;
    }
    const std::wstring face = WideFromCodePage932(font.Name).substr(0, LF_FACESIZE - 1);
    const BYTE charset = font.Charset == FontCharset::ShiftJis ? SHIFTJIS_CHARSET : DEFAULT_CHARSET;
    HFONT made = CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, charset,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             DEFAULT_PITCH | FF_DONTCARE, face.c_str());
    fonts_[key] = made;
    return made;
}

HBITMAP NativeForm::BitmapFor(const TImage& image) {
    auto& [shownFile, bitmap] = bitmaps_[&image];
    if (bitmap == nullptr || shownFile != image.Picture) {
        if (bitmap != nullptr) {
            DeleteObject(bitmap);
        }
        shownFile = image.Picture;
        bitmap = ScaledBitmap(BitmapFromFile(shownFile), dpi_);
    }
    return bitmap;
}

// The first enabled control in the tab order has the focus, so that Space presses it.
void NativeForm::Show() {
    Sync();
    ShowWindow(window_, SW_SHOW);
    if (HWND first = GetNextDlgTabItem(window_, nullptr, FALSE)) {
        SetFocus(first);
    }
    UpdateWindow(window_);
}

void NativeForm::CloseNatively() {
    closing_ = true;
    ShowWindow(window_, SW_HIDE);
}

LRESULT CALLBACK NativeForm::Procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(l);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    auto* self = reinterpret_cast<NativeForm*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr || self->window_ != window) {
        return DefWindowProcW(window, message, w, l);
    }
    return self->Handle(message, w, l);
}

// Handlers may change any state of the form, so the window is brought up to date after each.
LRESULT NativeForm::Handle(UINT message, WPARAM w, LPARAM l) {
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(w) == BN_CLICKED) {
            const auto found = byId_.find(LOWORD(w));
            if (found != byId_.end()) {
                if (auto* button = dynamic_cast<TButton*>(found->second)) {
                    application_.DeliverClick(*button);
                    Sync();
                }
            }
            return 0;
        }
        break;
    case WM_TIMER:
        if (const auto found = byId_.find(w); found != byId_.end()) {
            if (auto* timer = dynamic_cast<TTimer*>(found->second)) {
                application_.DeliverTimer(*timer);
                Sync();
            }
        }
        return 0;
    case WM_CLOSE:
        // The title bar's close button asks the form, which may refuse; the window goes away only
        // once the application has ended.
        if (!closing_) {
            application_.DeliverCloseRequest(form_);
            Sync();
        }
        return 0;
    case WM_DPICHANGED: {
        // Moved to a screen of another scale: laid out again for it, in the place Windows
        // suggests, with fonts and pictures made for it.
        dpi_ = HIWORD(w);
        const RECT* suggested = reinterpret_cast<const RECT*>(l);
        SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        for (auto& [image, shown] : bitmaps_) {
            DeleteObject(shown.second);
            shown.second = nullptr;
        }
        for (auto& [control, shown] : shown_) {
            shown.Font = nullptr;
            shown.Place.reset();
            shown.Bitmap = nullptr;
        }
        Sync();
        return 0;
    }
    case WM_QUERYENDSESSION: {
        // While the player is written the window carries a reason against shutting down: the
        // session is asked to wait, and Windows shows the reason to a user who may still insist.
        DWORD length = 0;
        if (ShutdownBlockReasonQuery(window_, nullptr, &length)) {
            return FALSE;
        }
        break;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
        const auto found =
            byId_.find(static_cast<UINT_PTR>(GetDlgCtrlID(reinterpret_cast<HWND>(l))));
        SystemColor text = SystemColor::WindowText;
        if (found != byId_.end()) {
            if (auto* control = dynamic_cast<const TControl*>(found->second)) {
                text = form_.FontOf(*control).Color;
            }
        }
        HDC context = reinterpret_cast<HDC>(w);
        SetTextColor(context, GetSysColor(SystemColorIndex(text)));
        SetBkColor(context, GetSysColor(SystemColorIndex(form_.Color)));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(SystemColorIndex(form_.Color)));
    }
    default:
        break;
    }
    return DefWindowProcW(window_, message, w, l);
}

} // namespace ui
