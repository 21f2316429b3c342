// The backend test's view of the Win32 backend, under Wine on a display.
#include "tests/ui/native_view.h"
#include "ui/win32/win32_backend.h"

#include <fstream>
#include <windows.h>

namespace ui::testing {

namespace {

std::string Utf8(const std::wstring& wide) {
    if (wide.empty()) {
        return {};
    }
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length,
                        nullptr, nullptr);
    return text;
}

std::wstring WideTextOf(HWND window) {
    const int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

LONG_PTR StyleOf(HWND window) {
    return GetWindowLongPtrW(window, GWL_STYLE);
}

// Read and closed from inside the box's own modal loop.
MessageBoxSeen* awaitedBox = nullptr;

void CALLBACK CloseTheBox(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND box = GetForegroundWindow();
    wchar_t className[32] = {};
    GetClassNameW(box, className, 32);
    if (std::wstring(className) != L"#32770" || awaitedBox == nullptr) {
        return;
    }
    KillTimer(nullptr, timer);
    awaitedBox->Title = Utf8(WideTextOf(box));
    awaitedBox->Text = Utf8(WideTextOf(GetDlgItem(box, 0xFFFF)));
    awaitedBox->OnlyOk = GetDlgItem(box, IDOK) != nullptr && GetDlgItem(box, IDCANCEL) == nullptr;
    awaitedBox = nullptr;
    PostMessageW(box, WM_COMMAND, IDOK, 0);
}

} // namespace

struct NativeView::Native {
    Win32Backend backend;

    HWND Of(const TForm& form) const { return static_cast<HWND>(backend.WindowOf(form)); }
    HWND Of(const TForm& form, const TComponent& control) const {
        return static_cast<HWND>(backend.WindowOf(form, control));
    }
};

NativeView::NativeView() : native_(std::make_unique<Native>()) {}

NativeView::~NativeView() = default;

Backend& NativeView::TheBackend() {
    return native_->backend;
}

std::string NativeView::Title(const TForm& form) const {
    return Utf8(WideTextOf(native_->Of(form)));
}

Place NativeView::Window(const TForm& form) const {
    RECT outer{};
    GetWindowRect(native_->Of(form), &outer);
    RECT client{};
    GetClientRect(native_->Of(form), &client);
    return {outer.left, outer.top, client.right, client.bottom};
}

Frame NativeView::FrameOf(const TForm& form) const {
    HWND window = native_->Of(form);
    const LONG_PTR style = StyleOf(window);
    const bool systemMenu = (style & WS_SYSMENU) != 0;
    return {
        .SystemMenu = systemMenu,
        .CloseButton = systemMenu && (GetClassLongPtrW(window, GCL_STYLE) & CS_NOCLOSE) == 0,
        .MinimizeButton = (style & WS_MINIMIZEBOX) != 0,
        .MaximizeButton = (style & WS_MAXIMIZEBOX) != 0,
        .Resizable = (style & WS_THICKFRAME) != 0,
        .ButtonFaceBackground = reinterpret_cast<HBRUSH>(GetClassLongPtrW(
                                    window, GCLP_HBRBACKGROUND)) == GetSysColorBrush(COLOR_BTNFACE),
    };
}

bool NativeView::IsShown(const TForm& form) const {
    return IsWindowVisible(native_->Of(form)) != 0;
}

Place NativeView::PlaceOf(const TForm& form, const TComponent& control) const {
    HWND native = native_->Of(form, control);
    RECT place{};
    GetWindowRect(native, &place);
    MapWindowPoints(nullptr, GetParent(native), reinterpret_cast<POINT*>(&place), 2);
    return {place.left, place.top, place.right - place.left, place.bottom - place.top};
}

std::string NativeView::TextOf(const TForm& form, const TComponent& control) const {
    return Utf8(WideTextOf(native_->Of(form, control)));
}

bool NativeView::IsEnabled(const TForm& form, const TComponent& control) const {
    return IsWindowEnabled(native_->Of(form, control)) != 0;
}

bool NativeView::IsShown(const TForm& form, const TComponent& control) const {
    return IsWindowVisible(native_->Of(form, control)) != 0;
}

FontSeen NativeView::FontOf(const TForm& form, const TComponent& control) const {
    const auto font =
        reinterpret_cast<HFONT>(SendMessageW(native_->Of(form, control), WM_GETFONT, 0, 0));
    LOGFONTW asked{};
    if (font == nullptr || GetObjectW(font, sizeof asked, &asked) == 0) {
        return {};
    }
    // A negative height asks for the character height without the internal leading.
    return {Utf8(asked.lfFaceName), asked.lfHeight < 0 ? -asked.lfHeight : 0,
            asked.lfCharSet == SHIFTJIS_CHARSET};
}

bool NativeView::FitsItsText(const TForm& form, const TComponent& label) const {
    HWND native = native_->Of(form, label);
    const std::wstring text = WideTextOf(native);
    HDC context = GetDC(native);
    const HGDIOBJ previous =
        SelectObject(context, reinterpret_cast<HFONT>(SendMessageW(native, WM_GETFONT, 0, 0)));
    RECT needed{0, 0, 0, 0};
    DrawTextW(context, text.c_str(), static_cast<int>(text.size()), &needed,
              DT_CALCRECT | DT_LEFT | DT_NOPREFIX | DT_EXPANDTABS);
    SelectObject(context, previous);
    ReleaseDC(native, context);
    const Place place = PlaceOf(form, label);
    return place.Width == needed.right && place.Height == needed.bottom;
}

bool NativeView::IsDefaultButton(const TForm& form, const TComponent& button) const {
    return (StyleOf(native_->Of(form, button)) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
}

const TComponent* NativeView::Focused(const TForm& form) const {
    HWND focused = GetFocus();
    for (const auto& component : form.Components()) {
        if (focused != nullptr && native_->Of(form, *component) == focused) {
            return component.get();
        }
    }
    return nullptr;
}

// What the keyboard sends for Tab, to the window with the focus.
void NativeView::PressTab(const TForm& form) {
    HWND focused = GetFocus();
    PostMessageW(focused != nullptr ? focused : native_->Of(form), WM_KEYDOWN, VK_TAB, 1);
}

void NativeView::Click(const TForm& form, const TComponent& button) {
    SendMessageW(native_->Of(form, button), BM_CLICK, 0, 0);
}

// What the keyboard sends for Alt with a letter: the character as a system character.
void NativeView::PressAccessKey(const TForm& form, char letter) {
    constexpr LPARAM AltHeld = LPARAM{1} << 29;
    PostMessageW(native_->Of(form), WM_SYSCHAR, static_cast<WPARAM>(letter), AltHeld | 1);
}

void NativeView::AskToClose(const TForm& form) {
    SendMessageW(native_->Of(form), WM_CLOSE, 0, 0);
}

void NativeView::CloseNextMessageBox(MessageBoxSeen& seen) {
    awaitedBox = &seen;
    SetTimer(nullptr, 0, 50, CloseTheBox);
}

// Taken from the screen, and saved as a 24-bit bottom-up bitmap file.
std::vector<std::uint32_t> NativeView::Picture(const TForm& form,
                                               const std::string& pathStem) const {
    RECT place{};
    GetWindowRect(native_->Of(form), &place);
    const int width = place.right - place.left;
    const int height = place.bottom - place.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    const HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, place.left, place.top, SRCCOPY);
    SelectObject(memory, previous);

    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    std::vector<unsigned char> rows(rowBytes * static_cast<std::size_t>(height));
    GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), rows.data(),
              reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);

    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = static_cast<DWORD>(file.bfOffBits + rows.size());
    std::ofstream out(pathStem + ".bmp", std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(&info), sizeof info);
    out.write(reinterpret_cast<const char*>(rows.data()),
              static_cast<std::streamsize>(rows.size()));

    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = rows.data() + rowBytes * static_cast<std::size_t>(y);
        for (int x = 0; x < width; ++x) {
            const unsigned char* pixel = row + 3 * x;
            pixels.push_back(std::uint32_t{pixel[2]} << 16 | std::uint32_t{pixel[1]} << 8 |
                             pixel[0]);
        }
    }
    return pixels;
}

} // namespace ui::testing
