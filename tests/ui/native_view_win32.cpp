// The backend test's view of the Win32 backend, under Wine on a display.
#include "tests/ui/native_view.h"
#include "ui/win32/win32_backend.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
// The common controls' header needs the system's own before it.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

namespace ui::testing {

namespace {

// Reads back and drives the native windows that the Win32 backend makes for a form, so that a test
// can compare them with the form's state. A query goes from a form or control through Native to a
// window handle, asks the system about it and turns the answer into plain types, with text as
// UTF-8. Input is either sent, and handled before the call returns, or posted, and handled when
// the thread next serves its queue. The timer and hook callbacks take no context of their own, so
// awaitedBox and noteMessage carry it to them.
std::string Utf8(const std::wstring& wide) {
    if (wide.empty()) {
        // WideCharToMultiByte treats a length of zero as an error, so empty text must not reach
        // it.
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
    // GetWindowTextW also writes a terminating null, so the buffer has one place more than the
    // text and is cut back afterwards: three places for "Go", then two.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

LONG_PTR StyleOf(HWND window) {
    return GetWindowLongPtrW(window, GWL_STYLE);
}

// Works bit by bit from index from to the end of the bytes. Subtracting the low bit from zero
// makes a mask: 1 gives all ones and applies the polynomial, 0 gives zero and leaves a plain
// shift.
std::uint32_t Crc32(const std::vector<unsigned char>& bytes, std::size_t from) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = from; i < bytes.size(); ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// Highest byte first, whatever the machine's own order: 300 is appended as 00 00 01 2C.
void PutBe32(std::vector<unsigned char>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<unsigned char>(value >> shift));
    }
}

// The length counts the data alone, while the checksum covers the kind and the data. That is why
// start is taken after the length has been written. kind must point to at least four characters.
void PutChunk(std::vector<unsigned char>& out, const char* kind,
              const std::vector<unsigned char>& data) {
    PutBe32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), kind, kind + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBe32(out, Crc32(out, start));
}

// A PNG in RGB whose compressed stream holds the rows in stored blocks: this system has no
// compression library, and a picture in the build tree may be large.
void SavePng(const Picture& picture, const std::string& path) {
    std::vector<unsigned char> rows;
    for (int y = 0; y < picture.Height; ++y) {
        // Each row starts with its filter type, and 0 means that the bytes follow unfiltered. A
        // row therefore takes 1 + 3 * Width bytes.
        rows.push_back(0);
        for (int x = 0; x < picture.Width; ++x) {
            const std::uint32_t pixel = picture.At(x, y);
            rows.push_back(static_cast<unsigned char>(pixel >> 16));
            rows.push_back(static_cast<unsigned char>(pixel >> 8));
            rows.push_back(static_cast<unsigned char>(pixel));
        }
    }
    std::vector<unsigned char> stream = {0x78, 0x01};
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    std::size_t at = 0;
    do {
        // A stored block has a 16-bit length, so longer data is split. A picture of 200 by 200 has
        // 200 * 601 = 120200 bytes and becomes blocks of 65535 and 54665; the second ends the data
        // and gets the final mark 1.
        const std::size_t length = std::min<std::size_t>(rows.size() - at, 65535);
        stream.push_back(at + length == rows.size() ? 1 : 0);
        // The length is followed by its ones' complement, both low byte first. A full block of
        // 65535 writes FF FF 00 00.
        for (const std::size_t field : {length, length ^ 0xFFFFu}) {
            stream.push_back(static_cast<unsigned char>(field));
            stream.push_back(static_cast<unsigned char>(field >> 8));
        }
        for (std::size_t i = at; i < at + length; ++i) {
            // Running Adler-32 sums over the uncompressed rows, not over the block headers. They
            // carry on from block to block, so a and b are set up outside the outer loop.
            a = (a + rows[i]) % 65521;
            b = (b + a) % 65521;
        }
        stream.insert(stream.end(), rows.begin() + static_cast<std::ptrdiff_t>(at),
                      rows.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    } while (at < rows.size());
    // The checksum ends the stream with its high byte first, unlike the block lengths.
    PutBe32(stream, b << 16 | a);

    std::vector<unsigned char> header;
    PutBe32(header, static_cast<std::uint32_t>(picture.Width));
    PutBe32(header, static_cast<std::uint32_t>(picture.Height));
    header.insert(header.end(), {8, 2, 0, 0, 0});
    std::vector<unsigned char> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PutChunk(file, "IHDR", header);
    PutChunk(file, "IDAT", stream);
    PutChunk(file, "IEND", {});
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()),
              static_cast<std::streamsize>(file.size()));
}

// Read and closed from inside the box's own modal loop.
MessageBoxSeen* awaitedBox = nullptr;

// The box is this thread's: the foreground window may be another test's on a shared display.
BOOL CALLBACK FindTheBox(HWND window, LPARAM found) {
    // Returning TRUE goes on to the thread's next window and FALSE ends the search, so found
    // receives the first visible dialog and stays as it was if there is none.
    wchar_t className[32] = {};
    GetClassNameW(window, className, 32);
    if (std::wstring(className) != L"#32770" || !IsWindowVisible(window)) {
        return TRUE;
    }
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

// Runs from a thread timer, which the box's modal loop dispatches. If the box is not up yet, the
// timer is left running and the next tick looks again.
void CALLBACK CloseTheBox(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindTheBox, reinterpret_cast<LPARAM>(&box));
    if (box == nullptr || awaitedBox == nullptr) {
        return;
    }
    // The timer belongs to no window, so it is stopped by the id that the system gave it and
    // passes in here.
    KillTimer(nullptr, timer);
    awaitedBox->Title = Utf8(WideTextOf(box));
    // 0xFFFF is the id of the control that holds the box's message.
    awaitedBox->Text = Utf8(WideTextOf(GetDlgItem(box, 0xFFFF)));
    awaitedBox->OnlyOk = GetDlgItem(box, IDOK) != nullptr && GetDlgItem(box, IDCANCEL) == nullptr;
    // The pointer leads to the caller's object, so it is dropped as soon as that object is filled.
    awaitedBox = nullptr;
    // Posted so that this callback returns to the box's loop first, which then takes the command
    // and ends the box. The text has to be read before this.
    PostMessageW(box, WM_COMMAND, IDOK, 0);
}

// Told of every message that the thread's windows are sent or take from the queue while
// TrafficDuring watches.
std::function<void(HWND, UINT)> noteMessage;

LRESULT CALLBACK SeeSentMessage(int code, WPARAM w, LPARAM l) {
    if (code == HC_ACTION && noteMessage) {
        const auto* sent = reinterpret_cast<const CWPSTRUCT*>(l);
        noteMessage(sent->hwnd, sent->message);
    }
    return CallNextHookEx(nullptr, code, w, l);
}

LRESULT CALLBACK SeeTakenMessage(int code, WPARAM w, LPARAM l) {
    // A message can be peeked at without being removed and then turn up again. Counting removals
    // alone notes it once.
    if (code == HC_ACTION && w == PM_REMOVE && noteMessage) {
        const auto* taken = reinterpret_cast<const MSG*>(l);
        noteMessage(taken->hwnd, taken->message);
    }
    return CallNextHookEx(nullptr, code, w, l);
}

} // namespace

// Holds the backend and gives its window handles their Win32 type, so that the view's methods need
// no casts of their own.
struct NativeView::Native {
    Win32Backend backend;

    HWND Of(const TForm& form) const { return static_cast<HWND>(backend.WindowOf(form)); }
    HWND Of(const TForm& form, const TComponent& control) const {
        return static_cast<HWND>(backend.WindowOf(form, control));
    }
};

NativeView::NativeView() : native_(std::make_unique<Native>()) {}

// Defined here because deleting a Native needs its complete type, which this file alone provides.
NativeView::~NativeView() = default;

Backend& NativeView::TheBackend() {
    return native_->backend;
}

std::string NativeView::Title(const TForm& form) const {
    return Utf8(WideTextOf(native_->Of(form)));
}

// Mixes two measures: the outer frame's corner on the screen and the size of the client area. A
// window at 40, 30 with a client area of 300 by 200 gives {40, 30, 300, 200}, however thick its
// frame is. A client rectangle starts at 0, 0, so its right and bottom are the size.
Place NativeView::Window(const TForm& form) const {
    RECT outer{};
    GetWindowRect(native_->Of(form), &outer);
    RECT client{};
    GetClientRect(native_->Of(form), &client);
    return {outer.left, outer.top, client.right, client.bottom};
}

// The close button depends on two things: the system menu in the window's style and the absence of
// CS_NOCLOSE in its class. The background is compared by brush handle, so another brush of the
// same colour does not count.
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
    // A RECT is two points, hence the 2; null stands for the screen. With the parent's client area
    // at 43, 55 on the screen, a control at 53, 67 comes out at 10, 12.
    MapWindowPoints(nullptr, GetParent(native), reinterpret_cast<POINT*>(&place), 2);
    return {place.left, place.top, place.right - place.left, place.bottom - place.top};
}

std::string NativeView::TextOf(const TForm& form, const TComponent& control) const {
    return Utf8(WideTextOf(native_->Of(form, control)));
}

// A control's window text is the name that screen readers take for it.
std::string NativeView::AccessibleNameOf(const TForm& form, const TComponent& control) const {
    return TextOf(form, control);
}

int NativeView::ProgressOf(const TForm& form, const TComponent& bar) const {
    return static_cast<int>(SendMessageW(native_->Of(form, bar), PBM_GETPOS, 0, 0));
}

bool NativeView::IsEnabled(const TForm& form, const TComponent& control) const {
    return IsWindowEnabled(native_->Of(form, control)) != 0;
}

// Visibility includes the parents: a control on a hidden form reads as not shown.
bool NativeView::IsShown(const TForm& form, const TComponent& control) const {
    return IsWindowVisible(native_->Of(form, control)) != 0;
}

// The result stays empty if the control reports no font or the handle cannot be read. A height of
// -12 is reported as 12, and a positive one, which measures the whole cell, as 0.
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

// Measures the window's text in its own font and compares that with the control's size. Unwrapped
// text of 52 by 13 needs a control of exactly 52 by 13. Wrapped text may be narrower than the
// control, but the height must still match.
bool NativeView::FitsItsText(const TForm& form, const TComponent& label) const {
    HWND native = native_->Of(form, label);
    const auto* shown = dynamic_cast<const TLabel*>(&label);
    const bool wraps = shown != nullptr && shown->WordWrap;
    const Place place = PlaceOf(form, label);
    const std::wstring text = WideTextOf(native);
    HDC context = GetDC(native);
    // A fresh device context has the system's default font, which would give other measures. The
    // previous object goes back in before the context is released.
    const HGDIOBJ previous =
        SelectObject(context, reinterpret_cast<HFONT>(SendMessageW(native, WM_GETFONT, 0, 0)));
    // With DT_CALCRECT nothing is drawn and the rectangle is adjusted to the text. When wrapping,
    // its width on entry is where lines break, so it has to be the control's width.
    RECT needed{0, 0, wraps ? place.Width : 0, 0};
    DrawTextW(context, text.c_str(), static_cast<int>(text.size()), &needed,
              DT_CALCRECT | DT_LEFT | DT_NOPREFIX | DT_EXPANDTABS | (wraps ? DT_WORDBREAK : 0));
    SelectObject(context, previous);
    ReleaseDC(native, context);
    const bool width = wraps ? needed.right <= place.Width : needed.right == place.Width;
    return width && place.Height == needed.bottom;
}

bool NativeView::IsDefaultButton(const TForm& form, const TComponent& button) const {
    // Button kinds are numbers in the low bits, not separate flags. Without the mask, a test for
    // the bit of BS_DEFPUSHBUTTON, 1, would also accept BS_AUTOCHECKBOX, 3.
    return (StyleOf(native_->Of(form, button)) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
}

const TComponent* NativeView::Focused(const TForm& form) const {
    HWND focused = GetFocus();
    for (const auto& component : form.Components()) {
        // The null test keeps a component without a window from matching when nothing has the
        // focus.
        if (focused != nullptr && native_->Of(form, *component) == focused) {
            return component.get();
        }
    }
    return nullptr;
}

// What the keyboard sends for Tab, to the window with the focus.
void NativeView::PressTab(const TForm& form) {
    HWND focused = GetFocus();
    // Posted, as real keys are, so that the message loop sees it and can move the focus. Nothing
    // has changed yet when this returns; the caller must let the queue be served.
    PostMessageW(focused != nullptr ? focused : native_->Of(form), WM_KEYDOWN, VK_TAB, 1);
}

// Sent, so a click handler has finished by the time this returns. A handler that opens a message
// box holds the call until the box closes.
void NativeView::Click(const TForm& form, const TComponent& button) {
    SendMessageW(native_->Of(form, button), BM_CLICK, 0, 0);
}

// What the keyboard sends for Alt with a letter: the character as a system character.
void NativeView::PressAccessKey(const TForm& form, char letter) {
    // Bit 29 of a key message's parameter says that Alt was down; the 1 added below is the repeat
    // count.
    constexpr LPARAM AltHeld = LPARAM{1} << 29;
    PostMessageW(native_->Of(form), WM_SYSCHAR, static_cast<WPARAM>(letter), AltHeld | 1);
}

void NativeView::AskToClose(const TForm& form) {
    SendMessageW(native_->Of(form), WM_CLOSE, 0, 0);
}

// Call this before the action that opens the box, since that action blocks until the box is gone.
// seen must live until then, because the timer writes to it from inside the box's loop.
void NativeView::CloseNextMessageBox(MessageBoxSeen& seen) {
    awaitedBox = &seen;
    SetTimer(nullptr, 0, 50, CloseTheBox);
}

// Returns one line for each message noted while action runs, in order of arrival. Posted messages
// appear only if action itself takes them from the queue.
std::vector<std::string> NativeView::TrafficDuring(const TForm& form,
                                                   const std::function<void()>& action) {
    HWND window = native_->Of(form);
    std::vector<std::string> seen;
    noteMessage = [this, &form, window, &seen](HWND to, UINT message) {
        // The hooks see the whole thread, so messages to windows outside this form are dropped
        // here. IsChild also accepts windows nested deeper.
        if (to != window && !IsChild(window, to)) {
            return;
        }
        std::string name = "the form";
        for (const auto& component : form.Components()) {
            if (native_->Of(form, *component) == to) {
                name = component->Name;
            }
        }
        // WM_PAINT to a control named Ok becomes "message 0x000F to Ok". The name is added outside
        // the buffer, so its length does not matter.
        char line[64];
        std::snprintf(line, sizeof line, "message 0x%04X to ", message);
        seen.push_back(line + name);
    };
    HHOOK sent = SetWindowsHookExW(WH_CALLWNDPROC, SeeSentMessage, nullptr, GetCurrentThreadId());
    HHOOK taken = SetWindowsHookExW(WH_GETMESSAGE, SeeTakenMessage, nullptr, GetCurrentThreadId());
    action();
    UnhookWindowsHookEx(taken);
    UnhookWindowsHookEx(sent);
    // The function refers to the local seen, so it must be emptied before this method returns.
    noteMessage = nullptr;
    return seen;
}

// Invalidates the frame, the background and the controls, and RDW_UPDATENOW has them painted
// before the call returns.
void NativeView::RepaintWhole(const TForm& form) {
    RedrawWindow(native_->Of(form), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// Taken from the window's own surface, frame and controls included, after the window has painted
// what it had still to paint: what the system shows of it, whatever lies above it on the screen.
// A fault that leaves part of a control undrawn shows in it, as it does to the user.
Picture NativeView::PictureOf(const TForm& form, const std::string& pathStem) const {
    HWND window = native_->Of(form);
    // Without RDW_INVALIDATE this paints just what was already due, so the picture is not
    // freshened by the act of taking it.
    RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    GdiFlush();
    RECT place{};
    GetWindowRect(window, &place);
    POINT client{0, 0};
    ClientToScreen(window, &client);
    Picture picture;
    picture.Width = place.right - place.left;
    picture.Height = place.bottom - place.top;
    // Where the client area starts inside the picture. A window at 40, 30 whose client area begins
    // at 43, 55 gives 3 and 25.
    picture.ClientLeft = client.x - place.left;
    picture.ClientTop = client.y - place.top;

    HDC surface = GetWindowDC(window);
    HDC memory = CreateCompatibleDC(surface);
    HBITMAP bitmap = CreateCompatibleBitmap(surface, picture.Width, picture.Height);
    const HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, picture.Width, picture.Height, surface, 0, 0, SRCCOPY);
    // GetDIBits requires that the bitmap is not selected into a device context.
    SelectObject(memory, previous);
    // Top-down rows of 32-bit pixels, 0x00RRGGBB each.
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = picture.Width;
    // The minus sign asks for the top row first; a positive height would turn the picture upside
    // down.
    info.biHeight = -picture.Height;
    info.biPlanes = 1;
    info.biBitCount = 32;
    info.biCompression = BI_RGB;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(picture.Width) *
                                      static_cast<std::size_t>(picture.Height));
    GetDIBits(memory, bitmap, 0, static_cast<UINT>(picture.Height), pixels.data(),
              reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, surface);
    // The fourth byte of such a pixel has no defined value. Clearing it lets pixels be compared as
    // plain numbers.
    for (std::uint32_t& pixel : pixels) {
        pixel &= 0xFFFFFFu;
    }
    picture.Pixels = std::move(pixels);
    if (!pathStem.empty()) {
        SavePng(picture, pathStem + ".png");
    }
    return picture;
}

} // namespace ui::testing
