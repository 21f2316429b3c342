// The window layer on Win32, run under Wine: the native windows follow the controls' state, and
// native clicks, timer ticks, close requests and message boxes reach the layer.
#include "ui/application.h"
#include "ui/win32/win32_backend.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <windows.h>

namespace {

// "ＭＳ Ｐゴシック" and "インストール" in code page 932.
const std::string GothicFace = "\x82\x6c\x82\x72\x20\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e";
// Captions take these bytes as they stand, while the tests expect UTF-16 in the window, so the
// conversion on the way is part of what is checked.
const std::string InstallWord = "\x83\x43\x83\x93\x83\x58\x83\x67\x81\x5b\x83\x8b";

// The form under test: a label, a button and a timer whose handlers do little more than count
// their calls. The tests compare these counters with the native input they send.
class SmallForm : public ui::TForm {
  public:
    explicit SmallForm(ui::TApplication& owner) : TForm(owner, "SmallForm") {
        Caption = "Small";
        Left = 40;
        Top = 30;
        ClientWidth = 300;
        ClientHeight = 200;
        BorderStyle = ui::TBorderStyle::Single;
        BorderIcons = {.SystemMenu = true, .Minimize = true, .Maximize = false};
        // The negative height asks for 12 pixels of character height, and the font test expects
        // the same -12 back from the native font.
        Font = {GothicFace, ui::FontCharset::ShiftJis, -12, ui::SystemColor::WindowText};
        // No width or height is set here: the label's size has to come from its text and font.
        Status = Create<ui::TLabel>("Status");
        Status->Left = 10;
        Status->Top = 12;
        Status->Caption = "Waiting";
        Ok = Create<ui::TButton>("Ok");
        Ok->Left = 100;
        Ok->Top = 160;
        Ok->Width = 89;
        Ok->Height = 25;
        Ok->Caption = "&Go";
        Ok->OnClick = [this](ui::TObject*) { ++Clicks; };
        Blink = Create<ui::TTimer>("Blink");
        // Off at the start, so ticks come only in the test that switches it on.
        Blink->Enabled = false;
        Blink->Interval = 100;
        // Each tick flips the label and is counted, so after three ticks the label is opposite to
        // how it began.
        Blink->OnTimer = [this](ui::TObject*) { Status->Visible = !Status->Visible, ++Ticks; };
        OnCloseQuery = [this](ui::TObject*, bool& canClose) {
            ++CloseQueries;
            // AllowClose starts as false, so a close is refused until a test sets it.
            canClose = AllowClose;
        };
    }
    ui::TLabel* Status;
    ui::TButton* Ok;
    ui::TTimer* Blink;
    int Clicks = 0;
    int Ticks = 0;
    int CloseQueries = 0;
    bool AllowClose = false;
};

// Reads at most 255 characters and a terminating null; longer text is cut off.
std::wstring TextOf(HWND window) {
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

// Gives edges in the parent's client coordinates, not a size, so callers subtract to get width and
// height. The rectangle is passed as its two corner points, and null stands for the screen.
RECT PlaceOf(HWND control) {
    RECT place{};
    GetWindowRect(control, &place);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&place), 2);
    return place;
}

// Builds and shows a new form for each test. The handles are fetched after ShowForm and kept, so
// the tests also rely on the backend keeping the same windows when captions or states change.
class Win32Layer : public testing::Test {
  protected:
    Win32Layer() {
        application.Initialize();
        application.CreateForm(form);
        backend.ShowForm(*form);
        window = static_cast<HWND>(backend.WindowOf(*form));
        okButton = static_cast<HWND>(backend.WindowOf(*form, *form->Ok));
        status = static_cast<HWND>(backend.WindowOf(*form, *form->Status));
    }

    ui::Win32Backend backend;
    // Declared after the backend because it is constructed with a reference to it; members are
    // initialised in this order and destroyed in the reverse one.
    ui::TApplication application{backend};
    SmallForm* form = nullptr;
    HWND window = nullptr;
    HWND okButton = nullptr;
    HWND status = nullptr;
};

TEST_F(Win32Layer, WindowFollowsTheDesign) {
    EXPECT_EQ(TextOf(window), L"Small");
    // The position is checked on the outer frame and the size on the client area, because Left and
    // Top place the whole window while ClientWidth and ClientHeight leave out the frame.
    RECT outer{};
    GetWindowRect(window, &outer);
    EXPECT_EQ(outer.left, 40);
    EXPECT_EQ(outer.top, 30);
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 300);
    EXPECT_EQ(client.bottom, 200);
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME) << "a single border cannot be dragged";

    const RECT button = PlaceOf(okButton);
    EXPECT_EQ(button.left, 100);
    EXPECT_EQ(button.top, 160);
    EXPECT_EQ(button.right - button.left, 89);
    EXPECT_EQ(button.bottom - button.top, 25);
    // The ampersand stays in the window text; the button draws it as the underline of the access
    // key.
    EXPECT_EQ(TextOf(okButton), L"&Go");
    const RECT label = PlaceOf(status);
    EXPECT_EQ(label.left, 10);
    EXPECT_EQ(label.top, 12);
    EXPECT_GT(label.right - label.left, 0) << "the label's size follows its text";
}

TEST_F(Win32Layer, FontsAreMadeByNameWithTheShiftJisCharacterSet) {
    const auto font = reinterpret_cast<HFONT>(SendMessageW(status, WM_GETFONT, 0, 0));
    // Asserted rather than expected, since the lines below read through this handle.
    ASSERT_NE(font, nullptr);
    LOGFONTW asked{};
    ASSERT_NE(GetObjectW(font, sizeof asked, &asked), 0);
    EXPECT_EQ(std::wstring(asked.lfFaceName), L"\uff2d\uff33 \uff30\u30b4\u30b7\u30c3\u30af");
    EXPECT_EQ(asked.lfCharSet, SHIFTJIS_CHARSET);
    EXPECT_EQ(asked.lfHeight, -12);
}

TEST_F(Win32Layer, StateChangesReachTheWindowsWhenTheQueueIsServed) {
    form->Ok->Caption = InstallWord;
    form->Ok->Enabled = false;
    // Taken before the queue is served, while the label still has the size of "Waiting". The
    // longer text must then make it wider; the exact width depends on the font, so just the growth
    // is checked.
    const RECT before = PlaceOf(status);
    form->Status->Caption = "A much longer status text than before";
    application.ProcessMessages();
    EXPECT_EQ(TextOf(okButton), L"\u30a4\u30f3\u30b9\u30c8\u30fc\u30eb");
    EXPECT_FALSE(IsWindowEnabled(okButton));
    EXPECT_EQ(TextOf(status), L"A much longer status text than before");
    const RECT after = PlaceOf(status);
    EXPECT_GT(after.right - after.left, before.right - before.left);
}

TEST_F(Win32Layer, NativeClicksReachOnlyAnEnabledButton) {
    SendMessageW(okButton, BM_CLICK, 0, 0);
    EXPECT_EQ(form->Clicks, 1);
    form->Ok->Enabled = false;
    // The native button is expected to be disabled after this call. Sending the click earlier
    // would test the old state.
    application.ProcessMessages();
    SendMessageW(okButton, BM_CLICK, 0, 0);
    EXPECT_EQ(form->Clicks, 1);
}

TEST_F(Win32Layer, TimerTicksArriveThroughProcessMessages) {
    form->Blink->Enabled = true;
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&start] { return std::chrono::steady_clock::now() - start; };
    // Stops at the third tick, or after ten seconds if ticks fail to come. The short sleep keeps
    // the loop from taking a whole processor.
    while (form->Ticks < 3 && elapsed() < std::chrono::seconds(10)) {
        application.ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Three ticks of 100 ms take about 300 ms. The bound of 250 tolerates early ticks but still
    // catches a timer that fires on each pass.
    EXPECT_GE(elapsed(), std::chrono::milliseconds(250)) << "one tick per interval";
    form->Blink->Enabled = false;
    application.ProcessMessages();
    // Read after the queue has been served with the timer off, so a tick still waiting there would
    // show as a fourth.
    const int ticks = form->Ticks;
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(IsWindowVisible(status) != 0, form->Status->Visible);
    // Time for two further intervals, so a timer that was still running would raise the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    application.ProcessMessages();
    EXPECT_EQ(form->Ticks, ticks) << "a disabled timer stops";
}

TEST_F(Win32Layer, TitleBarCloseAsksTheFormAndTheWindowStaysUntilTheLoopEnds) {
    // Sent, not posted, so the form's answer is in before the next line. This first request is
    // refused.
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(form->CloseQueries, 1);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_FALSE(application.Terminated());
    form->AllowClose = true;
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(application.Terminated());
    EXPECT_TRUE(IsWindowVisible(window)) << "until the running handler returns to the loop";
    // Terminated is already set, so Run is expected to return without further input and to leave
    // the window hidden.
    application.Run();
    EXPECT_FALSE(IsWindowVisible(window));
}

// The window's pixels as the screen shows them, as a 24-bit bottom-up bitmap file.
std::vector<unsigned char> Screenshot(HWND window) {
    RECT place{};
    GetWindowRect(window, &place);
    const int width = place.right - place.left;
    const int height = place.bottom - place.top;
    // Copies from the screen and not from the window's own surface, so place.left and place.top
    // serve as the source corner.
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    const HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, place.left, place.top, SRCCOPY);
    // The bitmap has to be out of the device context before GetDIBits reads it.
    SelectObject(memory, previous);

    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    // Rows in a bitmap file are padded to a multiple of four bytes. A width of 306 needs 918 bytes
    // and gets 920: (918 + 3) / 4 is 230, times 4.
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    std::vector<unsigned char> pixels(rowBytes * static_cast<std::size_t>(height));
    GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(),
              reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);

    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    // The pixels follow the two headers directly, at 14 + 40 = 54 bytes. The copies below put each
    // part at the place that these fields announce.
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = static_cast<DWORD>(file.bfOffBits + pixels.size());
    std::vector<unsigned char> bytes(file.bfSize);
    std::memcpy(bytes.data(), &file, sizeof file);
    std::memcpy(bytes.data() + sizeof file, &info, sizeof info);
    std::memcpy(bytes.data() + file.bfOffBits, pixels.data(), pixels.size());
    return bytes;
}

// A look at the window with a Japanese text, written to the build tree as
// win32-small-window.bmp; the test itself asks only that something was drawn.
TEST_F(Win32Layer, ScreenshotShowsTheDrawnWindow) {
    form->Caption = InstallWord;
    form->Status->Caption = InstallWord + " Waiting";
    // Five rounds with pauses give the window about half a second to take the new texts and paint
    // them before the picture is taken.
    for (int round = 0; round < 5; ++round) {
        application.ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const std::vector<unsigned char> shot = Screenshot(window);
    // SCREENSHOT_DIR must be a string literal, since it is joined to the file name at compile
    // time.
    std::ofstream(SCREENSHOT_DIR "/win32-small-window.bmp", std::ios::binary)
        .write(reinterpret_cast<const char*>(shot.data()),
               static_cast<std::streamsize>(shot.size()));
    const std::size_t pixelsStart = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    // Asserted because the next check reads the byte at pixelsStart, which must exist.
    ASSERT_GT(shot.size(), pixelsStart);
    EXPECT_NE(std::count(shot.begin() + pixelsStart, shot.end(), shot[pixelsStart]),
              static_cast<std::ptrdiff_t>(shot.size() - pixelsStart))
        << "the window is one colour";
}

// Read and closed from inside the box's own modal loop.
std::wstring boxTitle;
// These are globals because a timer callback has no parameter for the test's own data. They are
// filled before the box closes and read after ShowMessage has returned.
std::wstring boxText;

void CALLBACK CloseTheBox(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND box = GetForegroundWindow();
    wchar_t className[32] = {};
    GetClassNameW(box, className, 32);
    // Message boxes have this class. While another window is in front, the timer keeps running and
    // the next tick tries again.
    if (std::wstring(className) != L"#32770") {
        return;
    }
    // Stopped before the box is answered, so no later tick can act on another dialog.
    KillTimer(nullptr, timer);
    boxTitle = TextOf(box);
    // 0xFFFF is the id of the control with the message text.
    boxText = TextOf(GetDlgItem(box, 0xFFFF));
    // Posted, so the callback returns to the box's loop, which then handles OK and closes the box.
    PostMessageW(box, WM_COMMAND, IDOK, 0);
}

TEST_F(Win32Layer, MessageBoxIsModalWithOkAndTheProgramsTitle) {
    // The timer has to be running before ShowMessage, which does not return until the box is
    // closed. The box's own loop dispatches the ticks, one every 50 ms.
    SetTimer(nullptr, 0, 50, CloseTheBox);
    ui::ShowMessage("Failed In Installation");
    EXPECT_EQ(boxText, L"Failed In Installation");
    // The application is given no title in this test, so the name expected here is the test
    // program's own.
    EXPECT_EQ(boxTitle, L"ui_win32_backend_test");
}

} // namespace
