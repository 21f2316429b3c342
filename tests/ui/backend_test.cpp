// The window layer on the native backend that this system builds (Qt Widgets offscreen on Linux,
// Win32 under Wine on Windows): the native windows follow the controls' state, and native clicks,
// access keys, timer ticks, close requests and message boxes reach the layer.
#include "tests/ui/native_view.h"
#include "ui/application.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

using ui::testing::NativeView;

// "ＭＳ Ｐゴシック" and "インストール" in code page 932, and as UTF-8.
const std::string GothicFace = "\x82\x6c\x82\x72\x20\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e";
const std::string GothicFaceUtf8 = "ＭＳ Ｐゴシック";
const std::string InstallWord = "\x83\x43\x83\x93\x83\x58\x83\x67\x81\x5b\x83\x8b";
const std::string InstallWordUtf8 = "インストール";

// A Windows bitmap file of 16 x 16 pixels in 24 bits, all of one colour.
std::vector<unsigned char> SquareBitmap() {
    constexpr std::uint32_t Side = 16;
    constexpr std::uint32_t PixelsOffset = 14 + 40;
    constexpr std::uint32_t PixelBytes = Side * Side * 3;
    std::vector<unsigned char> file;
    const auto put = [&file](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            file.push_back(static_cast<unsigned char>(value >> (8 * i)));
        }
    };
    file.push_back('B');
    file.push_back('M');
    put(PixelsOffset + PixelBytes, 4);
    put(0, 4);
    put(PixelsOffset, 4);
    // The info header: its size, width, height, planes, bits per pixel, no compression, the
    // pixels' size, the resolution, no palette.
    for (const std::uint32_t field : {40u, Side, Side}) {
        put(field, 4);
    }
    put(1, 2);
    put(24, 2);
    for (const std::uint32_t field : {0u, PixelBytes, 2835u, 2835u, 0u, 0u}) {
        put(field, 4);
    }
    for (std::uint32_t i = 0; i < Side * Side; ++i) {
        put(0x3366CC, 3);
    }
    return file;
}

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
        Color = ui::SystemColor::ButtonFace;
        Font = {GothicFace, ui::FontCharset::ShiftJis, -12, ui::SystemColor::WindowText};
        Status = Create<ui::TLabel>("Status");
        Status->Left = 10;
        Status->Top = 12;
        Status->Caption = "Waiting";
        Picture = Create<ui::TImage>("Picture");
        Picture->SetBounds(10, 60, 16, 16);
        Picture->Picture = SquareBitmap();
        Ok = Create<ui::TButton>("Ok");
        Ok->Left = 100;
        Ok->Top = 160;
        Ok->Width = 89;
        Ok->Height = 25;
        Ok->Caption = "&Go";
        Ok->OnClick = [this](ui::TObject*) { ++Clicks; };
        Ok->TabOrder = 0;
        Back = Create<ui::TButton>("Back");
        Back->Left = 200;
        Back->Top = 160;
        Back->Width = 89;
        Back->Height = 25;
        Back->Caption = "&Back";
        Back->TabOrder = 1;
        Bar = Create<ui::TProgressBar>("Bar");
        Bar->SetBounds(10, 100, 200, 18);
        Bar->AccessibleName = "Progress";
        Blink = Create<ui::TTimer>("Blink");
        Blink->Enabled = false;
        Blink->Interval = 100;
        Blink->OnTimer = [this](ui::TObject*) { Status->Visible = !Status->Visible, ++Ticks; };
        OnCloseQuery = [this](ui::TObject*, bool& canClose) {
            ++CloseQueries;
            canClose = AllowClose;
        };
    }
    ui::TLabel* Status;
    ui::TImage* Picture;
    ui::TButton* Ok;
    ui::TButton* Back;
    ui::TProgressBar* Bar;
    ui::TTimer* Blink;
    int Clicks = 0;
    int Ticks = 0;
    int CloseQueries = 0;
    bool AllowClose = false;
};

class Backend : public testing::Test {
  protected:
    Backend() {
        application.Initialize();
        application.CreateForm(form);
        native.TheBackend().ShowForm(*form);
    }

    // Serves the queue until what the changes made has been painted.
    void Settle() {
        for (int round = 0; round < 4; ++round) {
            application.ProcessMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    NativeView native;
    ui::TApplication application{native.TheBackend()};
    SmallForm* form = nullptr;
};

TEST_F(Backend, WindowFollowsTheDesign) {
    EXPECT_EQ(native.Title(*form), "Small");
    EXPECT_EQ(native.Window(*form), (ui::testing::Place{40, 30, 300, 200}));
    const ui::testing::Frame frame = native.FrameOf(*form);
    EXPECT_TRUE(frame.SystemMenu);
    EXPECT_TRUE(frame.CloseButton);
    EXPECT_TRUE(frame.MinimizeButton);
    EXPECT_FALSE(frame.MaximizeButton);
    EXPECT_FALSE(frame.Resizable) << "a single border cannot be dragged";
    EXPECT_TRUE(frame.ButtonFaceBackground);

    EXPECT_EQ(native.PlaceOf(*form, *form->Ok), (ui::testing::Place{100, 160, 89, 25}));
    EXPECT_EQ(native.TextOf(*form, *form->Ok), "&Go");
    EXPECT_FALSE(native.IsDefaultButton(*form, *form->Ok)) << "Enter presses no button";
    const ui::testing::Place label = native.PlaceOf(*form, *form->Status);
    EXPECT_EQ(label.Left, 10);
    EXPECT_EQ(label.Top, 12);
    EXPECT_GT(label.Width, 0);
    EXPECT_TRUE(native.FitsItsText(*form, *form->Status)) << "the label's size follows its text";
}

TEST_F(Backend, FontsAreAskedForByNameWithJapaneseGlyphs) {
    const ui::testing::FontSeen font = native.FontOf(*form, *form->Status);
    EXPECT_EQ(font.Face, GothicFaceUtf8);
    EXPECT_EQ(font.Height, 12);
    EXPECT_TRUE(font.Japanese);
}

TEST_F(Backend, StateChangesReachTheWindowsWhenTheQueueIsServed) {
    form->Ok->Caption = InstallWord;
    form->Ok->Enabled = false;
    const ui::testing::Place before = native.PlaceOf(*form, *form->Status);
    form->Status->Caption = "A much longer status text than before";
    application.ProcessMessages();
    EXPECT_EQ(native.TextOf(*form, *form->Ok), InstallWordUtf8);
    EXPECT_FALSE(native.IsEnabled(*form, *form->Ok));
    EXPECT_EQ(native.TextOf(*form, *form->Status), "A much longer status text than before");
    EXPECT_GT(native.PlaceOf(*form, *form->Status).Width, before.Width);
    EXPECT_TRUE(native.FitsItsText(*form, *form->Status));
}

TEST_F(Backend, AProgressBarShowsHowFarItIsFilledUnderItsName) {
    EXPECT_EQ(native.PlaceOf(*form, *form->Bar), (ui::testing::Place{10, 100, 200, 18}));
    EXPECT_EQ(native.ProgressOf(*form, *form->Bar), 0);
    EXPECT_EQ(native.AccessibleNameOf(*form, *form->Bar), "Progress");
    form->Bar->Position = 45;
    form->Bar->AccessibleName = InstallWord;
    application.ProcessMessages();
    EXPECT_EQ(native.ProgressOf(*form, *form->Bar), 45);
    EXPECT_EQ(native.AccessibleNameOf(*form, *form->Bar), InstallWordUtf8);
    form->Bar->Max = 200;
    application.ProcessMessages();
    EXPECT_EQ(native.ProgressOf(*form, *form->Bar), 45);
}

// A label that wraps keeps its width and takes the height of its lines, English broken between
// words and Japanese between characters.
TEST_F(Backend, AWrappingLabelKeepsItsWidthAndGrowsDown) {
    const int oneLine = native.PlaceOf(*form, *form->Status).Height;
    form->Status->WordWrap = true;
    form->Status->Width = 120;
    for (const std::string& text :
         {std::string("A status text that is far longer than its label is wide"),
          InstallWord + InstallWord + InstallWord + InstallWord + InstallWord}) {
        SCOPED_TRACE(text);
        form->Status->Caption = text;
        application.ProcessMessages();
        const ui::testing::Place place = native.PlaceOf(*form, *form->Status);
        EXPECT_EQ(place.Width, 120);
        EXPECT_GE(place.Height, 2 * oneLine);
        EXPECT_TRUE(native.FitsItsText(*form, *form->Status));
    }
}

// A pass over the queue with nothing changed reaches no native window: a control given again what
// it shows draws itself again, and the drawing woke the wait for messages for another pass, so a
// window waiting for a click kept a core busy. A picture box keeps no font to compare with, and
// was given its font on every pass. A change reaches the windows, and the pass after it nothing.
TEST_F(Backend, APassWithNothingChangedReachesNoNativeWindow) {
    const auto pass = [this] {
        return native.TrafficDuring(*form, [this] { application.ProcessMessages(); });
    };
    const auto lines = [](const std::vector<std::string>& seen) {
        std::string all;
        for (const std::string& line : seen) {
            all += line + "\n";
        }
        return all;
    };
    Settle();
    std::vector<std::string> seen = pass();
    EXPECT_TRUE(seen.empty()) << lines(seen);
    form->Status->Caption = "Changed";
    seen = pass();
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(),
                            [](const std::string& line) { return line.ends_with(" to Status"); }))
        << "the watch sees what a change sends; it saw:\n"
        << lines(seen);
    Settle();
    seen = pass();
    EXPECT_TRUE(seen.empty()) << lines(seen);
}

TEST_F(Backend, NativeClicksAndAccessKeysReachOnlyAnEnabledButton) {
    native.Click(*form, *form->Ok);
    EXPECT_EQ(form->Clicks, 1);
    native.PressAccessKey(*form, 'G');
    application.ProcessMessages();
    EXPECT_EQ(form->Clicks, 2) << "Alt+G presses \"&Go\"";
    form->Ok->Enabled = false;
    application.ProcessMessages();
    native.Click(*form, *form->Ok);
    native.PressAccessKey(*form, 'G');
    application.ProcessMessages();
    EXPECT_EQ(form->Clicks, 2);
}

TEST_F(Backend, FocusStartsAtTheFirstButtonInTheTabOrderAndTabMovesOn) {
    application.ProcessMessages();
    EXPECT_EQ(native.Focused(*form), form->Ok);
    native.PressTab(*form);
    application.ProcessMessages();
    EXPECT_EQ(native.Focused(*form), form->Back);
}

TEST_F(Backend, TimerTicksArriveThroughProcessMessages) {
    form->Blink->Enabled = true;
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&start] { return std::chrono::steady_clock::now() - start; };
    while (form->Ticks < 3 && elapsed() < std::chrono::seconds(10)) {
        application.ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Qt lets coarse timers fire up to 5% early.
    EXPECT_GE(elapsed(), std::chrono::milliseconds(270)) << "one tick per interval";
    form->Blink->Enabled = false;
    application.ProcessMessages();
    const int ticks = form->Ticks;
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(native.IsShown(*form, *form->Status), form->Status->Visible);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    application.ProcessMessages();
    EXPECT_EQ(form->Ticks, ticks) << "a disabled timer stops";
}

TEST_F(Backend, TitleBarCloseAsksTheFormAndTheWindowStaysUntilTheLoopEnds) {
    native.AskToClose(*form);
    EXPECT_EQ(form->CloseQueries, 1);
    EXPECT_TRUE(native.IsShown(*form));
    EXPECT_FALSE(application.Terminated());
    form->AllowClose = true;
    native.AskToClose(*form);
    EXPECT_TRUE(application.Terminated());
    EXPECT_TRUE(native.IsShown(*form)) << "until the running handler returns to the loop";
    application.Run();
    EXPECT_FALSE(native.IsShown(*form));
}

// A look at the window with a Japanese text, written to the build tree as backend-small-window;
// the test itself asks only that something was drawn.
TEST_F(Backend, PictureShowsTheDrawnWindow) {
    form->Caption = InstallWord;
    form->Status->Caption = InstallWord + " Waiting";
    Settle();
    const ui::testing::Picture picture =
        native.PictureOf(*form, SCREENSHOT_DIR "/backend-small-window");
    ASSERT_FALSE(picture.Pixels.empty());
    EXPECT_NE(std::count(picture.Pixels.begin(), picture.Pixels.end(), picture.Pixels.front()),
              std::ssize(picture.Pixels))
        << "the window is one colour";
}

// After each change, one after the other on the same window, the window looks as it does once
// every part of it has been drawn again: no control keeps a stale or half-drawn part. A label
// whose text was drawn at its old, narrower size and then only widened showed the start of its
// new text broken off, and its end in the new strip.
TEST_F(Backend, EveryChangeLeavesTheWindowDrawnWhole) {
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"longer-text",
         [this] { form->Status->Caption = "The installation completed successfully"; }},
        {"shorter-text", [this] { form->Status->Caption = "Done"; }},
        {"two-lines", [this] { form->Status->Caption = "Not found\nRun it as administrator"; }},
        {"hidden", [this] { form->Status->Visible = false; }},
        {"changed-while-hidden", [this] { form->Status->Caption = "Now Installing, a while"; }},
        {"shown", [this] { form->Status->Visible = true; }},
        {"moved", [this] { form->Status->Left = 40; }},
        {"button-text", [this] { form->Ok->Caption = InstallWord; }},
        {"button-disabled", [this] { form->Ok->Enabled = false; }},
        {"button-hidden", [this] { form->Back->Visible = false; }},
    };
    Settle();
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        change();
        Settle();
        const std::string stem = std::string(SCREENSHOT_DIR "/drawn-whole-") + name;
        const ui::testing::Picture drawn = native.PictureOf(*form, stem);
        native.RepaintWhole(*form);
        Settle();
        const ui::testing::Picture repainted = native.PictureOf(*form, stem + "-repainted");
        ASSERT_EQ(drawn.Pixels.size(), repainted.Pixels.size());
        std::ptrdiff_t differing = 0;
        for (std::size_t i = 0; i < drawn.Pixels.size(); ++i) {
            differing += drawn.Pixels[i] != repainted.Pixels[i];
        }
        EXPECT_EQ(differing, 0) << "pixels that a full repaint changes; see " << stem << ".png";
    }
}

// The darkest pixel inside a control, as the sum of its three channels: the ink of its text.
int DarkestInside(const ui::testing::Picture& picture, const ui::testing::Place& place) {
    int darkest = 3 * 255;
    // Inside the button's edge, which is drawn the same whether it is enabled or not.
    constexpr int Edge = 4;
    for (int y = place.Top + Edge; y < place.Top + place.Height - Edge; ++y) {
        for (int x = place.Left + Edge; x < place.Left + place.Width - Edge; ++x) {
            const std::uint32_t pixel = picture.At(picture.ClientLeft + x, picture.ClientTop + y);
            darkest = std::min<int>(
                darkest, static_cast<int>((pixel >> 16) + (pixel >> 8 & 0xFF) + (pixel & 0xFF)));
        }
    }
    return darkest;
}

// Two buttons with the same caption, one disabled: its text is greyed, so that the user sees that
// clicking it does nothing.
TEST_F(Backend, ADisabledButtonShowsItsTextGreyed) {
    form->Ok->Caption = "&Next >";
    form->Back->Caption = "&Next >";
    form->Ok->Enabled = false;
    Settle();
    const ui::testing::Picture picture =
        native.PictureOf(*form, SCREENSHOT_DIR "/backend-disabled-button");
    const int disabled = DarkestInside(picture, native.PlaceOf(*form, *form->Ok));
    const int enabled = DarkestInside(picture, native.PlaceOf(*form, *form->Back));
    EXPECT_LT(enabled, 3 * 64) << "an enabled button's text is dark";
    EXPECT_GT(disabled, enabled + 3 * 48) << "a disabled button's text is greyed";
}

TEST_F(Backend, MessageBoxIsModalWithOkAndTheProgramsTitle) {
    ui::testing::MessageBoxSeen seen;
    native.CloseNextMessageBox(seen);
    ui::ShowMessage("Failed In Installation");
    EXPECT_EQ(seen.Text, "Failed In Installation");
    EXPECT_TRUE(seen.OnlyOk);
    EXPECT_EQ(application.Title(), "ui_backend_test");
    EXPECT_EQ(seen.Title, application.Title());
}

} // namespace
