// The window layer's behaviour on the scripted backend: clicks, enabling, timer ticks through
// ProcessMessages, closing, the message loop, exceptions and message boxes.
#include "ui/application.h"
#include "ui/scripted/scripted_backend.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using ui::ScriptedBackend;
using namespace std::chrono_literals;

// Drives the window layer through a scripted backend whose clock moves only when a test, a step
// per served queue, or the running loop moves it, so timing is checked to the millisecond without
// sleeping. Clicks, close requests and posted actions are queued on the backend, and nothing
// reaches a handler until ProcessMessages or Run serves them. The form's handlers append their
// sender to one shared log, which the tests read back to see what arrived and in which order.
// Where a test replaces a handler, that handler must write to the log itself if its calls are to
// be counted.
class TestForm : public ui::TForm {
  public:
    explicit TestForm(ui::TApplication& owner) : TForm(owner, "TestForm") {
        // The order of these three calls is the order that Components() must report.
        Back = Create<ui::TLabel>("Back");
        Button = Create<ui::TButton>("Button");
        Timer = Create<ui::TTimer>("Timer");
        // Starts disabled, so that a test decides from which moment the 500 ms count.
        Timer->Enabled = false;
        Timer->Interval = 500;
        Button->OnClick = [this](ui::TObject* sender) { Log.push_back(sender); };
        Timer->OnTimer = [this](ui::TObject* sender) { Log.push_back(sender); };
    }
    ui::TLabel* Back;
    ui::TButton* Button;
    ui::TTimer* Timer;
    std::vector<ui::TObject*> Log;
};

class Layer : public testing::Test {
  protected:
    // CreateForm fills in the form pointer, which is null until then. The form is created but not
    // run, so a test that needs it showing calls Run.
    Layer() {
        application.Initialize();
        application.CreateForm(form);
    }
    // Counts log entries that are the timer itself, so clicks in the same log do not disturb the
    // figure.
    std::size_t Ticks() const {
        return std::count(form->Log.begin(), form->Log.end(), form->Timer);
    }

    // Declared before the application, which is built on it and must be destroyed first. The path
    // matters too: the message box test expects its title to be derived from it.
    ScriptedBackend backend{"/opt/sorvex/Sorvex Installer.exe"};
    ui::TApplication application{backend};
    TestForm* form = nullptr;
};

TEST_F(Layer, ClickReachesOnlyEnabledVisibleButtonsWhenTheQueueIsServed) {
    backend.Click(*form->Button);
    EXPECT_TRUE(form->Log.empty()) << "a click waits for the message queue";
    application.ProcessMessages();
    ASSERT_EQ(form->Log, std::vector<ui::TObject*>{form->Button});

    // Each half rules out one condition alone: first disabled but visible, then enabled but
    // hidden. The log stays at the single entry of the first click.
    form->Button->Enabled = false;
    backend.Click(*form->Button);
    application.ProcessMessages();
    form->Button->Enabled = true;
    form->Button->Visible = false;
    backend.Click(*form->Button);
    application.ProcessMessages();
    EXPECT_EQ(form->Log.size(), 1u);
}

TEST_F(Layer, ControlsKeepCreationOrderAndPickTheirFont) {
    const auto& components = form->Components();
    ASSERT_EQ(components.size(), 3u);
    EXPECT_EQ(components[0]->Name, "Back");
    EXPECT_EQ(components[1]->Name, "Button");
    EXPECT_EQ(components[2]->Name, "Timer");
    form->Font.Height = -12;
    form->Back->Font.Height = -16;
    // While ParentFont holds, the form's -12 wins, although the label has a height of its own;
    // that height is kept and takes effect once ParentFont is cleared.
    EXPECT_EQ(form->FontOf(*form->Back).Height, -12);
    form->Back->ParentFont = false;
    EXPECT_EQ(form->FontOf(*form->Back).Height, -16);
}

TEST_F(Layer, TimerTicksOnlyThroughProcessMessagesOnceDue) {
    form->Timer->Enabled = true;
    application.ProcessMessages(); // the timer starts from here
    backend.Advance(499ms);
    application.ProcessMessages();
    EXPECT_EQ(Ticks(), 0u);
    backend.Advance(1ms);
    EXPECT_EQ(Ticks(), 0u) << "no tick without the queue being served";
    application.ProcessMessages();
    EXPECT_EQ(Ticks(), 1u);

    // Four intervals of 500 ms pass here, yet a single tick is delivered, which brings the count
    // from 1 to 2.
    backend.Advance(2000ms);
    application.ProcessMessages();
    EXPECT_EQ(Ticks(), 2u) << "ticks missed while the queue was not served fold into one";

    form->Timer->Enabled = false;
    backend.Advance(2000ms);
    application.ProcessMessages();
    EXPECT_EQ(Ticks(), 2u);
}

TEST_F(Layer, ClockCanMoveWithEveryProcessMessagesCall) {
    form->Timer->Enabled = true;
    backend.AdvanceOnEveryProcessMessages(100ms);
    for (int call = 0; call < 20; ++call) {
        application.ProcessMessages();
    }
    EXPECT_EQ(backend.Now(), 2000ms);
    // 20 calls of 100 ms make 2000 ms, so ticks fall due at 500, 1000, 1500 and 2000; the fourth
    // needs the very last call to deliver it.
    EXPECT_EQ(Ticks(), 4u);
}

TEST_F(Layer, DelayedClickArrivesInTheMiddleOfALongHandler) {
    // A handler that serves the queue while it works, as the long steps of the installer do.
    std::vector<std::string> seen;
    // The ten inner calls to ProcessMessages run while the outer one is still delivering this
    // click. They move the clock by 1000 ms, enough for two ticks, the posted change and the
    // second click.
    form->Button->OnClick = [&](ui::TObject*) {
        form->Button->Enabled = false;
        form->Timer->Enabled = true;
        for (int block = 0; block < 10; ++block) {
            seen.push_back(form->Back->Caption);
            application.ProcessMessages();
        }
        form->Timer->Enabled = false;
    };
    ui::TButton* other = form->Button;
    backend.AdvanceOnEveryProcessMessages(100ms);
    backend.Click(*form->Button);
    backend.Post([&] { form->Back->Caption = "posted"; }, 450ms);
    backend.Click(*other, 300ms); // the button is disabled by then: lost
    application.ProcessMessages();
    // A second run of the handler would have made this 20, so the size also proves that the click
    // at 300 ms was lost.
    EXPECT_EQ(seen.size(), 10u);
    // The caption is noted before each inner call, so the posted change must have arrived by the
    // ninth of them.
    EXPECT_EQ(seen.back(), "posted");
    EXPECT_EQ(Ticks(), 2u);
}

TEST_F(Layer, CloseAsksTheFormAndEndsTheLoopAfterTheHandlerReturns) {
    bool allow = false;
    int queries = 0;
    form->OnCloseQuery = [&](ui::TObject*, bool& canClose) {
        ++queries;
        canClose = allow;
    };
    // The form refuses this first request, so the application must carry on as if nothing had been
    // asked.
    backend.RequestClose(*form);
    application.ProcessMessages();
    EXPECT_EQ(queries, 1);
    EXPECT_FALSE(application.Terminated());

    allow = true;
    backend.RequestClose(*form, 1000ms);
    backend.Click(*form->Button, 2000ms); // never delivered: the loop ends first
    application.Run();
    EXPECT_TRUE(application.Terminated());
    EXPECT_EQ(queries, 2);
    EXPECT_TRUE(form->Log.empty());
    EXPECT_FALSE(backend.IsShowing(*form));
}

// No test code advances the clock here: the loop itself moves it to the next thing due, so three
// ticks of 500 ms end at exactly 1500 ms. Closing from within the third tick is what lets Run
// return.
TEST_F(Layer, RunShowsTheMainFormAndWaitsForTimersAndClicks) {
    form->Timer->Enabled = true;
    form->Timer->OnTimer = [&](ui::TObject*) {
        EXPECT_TRUE(backend.IsShowing(*form));
        form->Log.push_back(form->Timer);
        if (Ticks() == 3) {
            form->Close();
        }
    };
    application.Run();
    EXPECT_EQ(backend.Now(), 1500ms);
    EXPECT_EQ(Ticks(), 3u);
}

TEST_F(Layer, MessageBoxesCarryTheTitleFromTheProgramFile) {
    ui::ShowMessage("Failed In Installation");
    ASSERT_EQ(backend.Messages().size(), 1u);
    EXPECT_EQ(backend.Messages()[0].Title, "Sorvex Installer");
    EXPECT_EQ(backend.Messages()[0].Text, "Failed In Installation");
    EXPECT_EQ(backend.Messages()[0].Kind, ui::MessageKind::Plain);
}

TEST(LayerTitle, IsTheFileNameWithoutDirectoryAndExtension) {
    // Both kinds of slash separate directories, only the last dot of the file name starts the
    // extension, and a dot that begins the name does not count as one.
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/sorvex-installer", "sorvex-installer"},
        {"C:\\Programs\\SorvexInstaller.exe", "SorvexInstaller"},
        {"/opt/a.b/setup.tar.gz", "setup.tar"},
        {"/home/user/.hidden", ".hidden"},
        {"plain", "plain"},
    };
    for (const auto& [exe, title] : cases) {
        ScriptedBackend backend{exe};
        ui::TApplication application{backend};
        EXPECT_EQ(application.Title(), title) << exe;
    }
}

TEST_F(Layer, ExceptionFromAHandlerIsShownAndTheQueueGoesOn) {
    form->Button->OnClick = [](ui::TObject*) { throw ui::Exception("disk on fire"); };
    // Something other than a ui::Exception carries no text to show, so its message box comes up
    // empty instead of the exception leaving the queue.
    form->Timer->OnTimer = [](ui::TObject*) { throw 42; };
    form->Timer->Enabled = true;
    // Starts the timer's count, so that the 500 ms below make its tick due in the same pass as the
    // click.
    application.ProcessMessages();
    backend.Click(*form->Button);
    bool later = false;
    // Queued behind the throwing click, so it runs only if the queue survives the exception.
    backend.Post([&] { later = true; });
    backend.Advance(500ms);
    application.ProcessMessages();
    ASSERT_EQ(backend.Messages().size(), 2u);
    EXPECT_EQ(backend.Messages()[0].Text, "disk on fire");
    EXPECT_EQ(backend.Messages()[0].Kind, ui::MessageKind::Error);
    EXPECT_EQ(backend.Messages()[1].Text, "");
    EXPECT_TRUE(later);
}

// With no timer enabled and nothing queued, waiting could never end; the scripted backend throws,
// so a test stuck like this fails instead of hanging.
TEST_F(Layer, HandleMessageWithNothingLeftToHappenThrows) {
    EXPECT_THROW(backend.HandleMessage(), std::logic_error);
}

} // namespace
