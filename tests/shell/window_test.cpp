// The wizard window on the scripted backend: its controls as designed, its state after creation in
// both languages with and without a player, and what its buttons, timer and close request do.
#include "fake_installer.h"
#include "shell/texts/texts.h"
#include "shell/window/artwork.h"
#include "shell/window/fonts.h"
#include "shell/window/own_system_dialog.h"
#include "shell/window/start_up.h"
#include "ui/scripted/scripted_backend.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Checks the wizard window by building it from fake installer services on a scripted backend,
// queueing clicks, posted calls and close requests, and pumping them with ProcessMessages or Run.
// What the window did is then read from its controls, from the counters and run lists of the fake,
// and from process-wide values such as Form1, JapaneseUi and FailureText. Those values outlive a
// single window, so each fixture and each looped case calls ResetProcessState before it creates a
// form. The later fixture replaces the install sequence with one that takes measured steps, which
// lets cancel and close requests land before or after the first write.
class Window : public testing::Test {
  protected:
    // A constructor body runs after the members are built, so this reset happens with the
    // application already there but before Create makes a form.
    Window() { ResetProcessState(); }
    // The form is stored in the global Form1, not in the fixture, so a test may use either the
    // returned reference or Form1. Initialize has to come before CreateForm.
    TForm1& Create() {
        application.Initialize();
        application.CreateForm(Form1, installer.Services());
        return *Form1;
    }

    // The order of these members matters: application is constructed from backend, so backend must
    // be declared first, and in the reverse order of destruction application goes before both
    // backend and installer.
    FakeInstaller installer;
    ui::ScriptedBackend backend;
    ui::TApplication application{backend};
};

struct Geometry {
    int left, top, width, height;
};

// Takes a snapshot in the order left, top, width, height, which is the order of the literals in
// the tests, so one expectation covers the whole rectangle.
Geometry Of(const ui::TControl& c) {
    return {c.Left, c.Top, c.Width, c.Height};
}
bool operator==(const Geometry& a, const Geometry& b) {
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

TEST_F(Window, IsBuiltAsDesigned) {
    TForm1& form = Create();
    EXPECT_EQ(form.Left, 192);
    EXPECT_EQ(form.Top, 114);
    EXPECT_EQ(form.ClientWidth, 518);
    EXPECT_EQ(form.ClientHeight, 308);
    EXPECT_EQ(form.BorderStyle, ui::TBorderStyle::Single);
    EXPECT_TRUE(form.BorderIcons.SystemMenu);
    EXPECT_FALSE(form.BorderIcons.Minimize);
    EXPECT_FALSE(form.BorderIcons.Maximize);
    EXPECT_EQ(form.Color, ui::SystemColor::ButtonFace);
    EXPECT_EQ(form.Font.Name, WindowFont().Name);
    EXPECT_EQ(form.Font.Height, -12);

    // Painting order: Image1 above Image2, buttons last.
    std::vector<std::string> order;
    // The order of Components is taken as the painting order. It matters most for the two images,
    // which share one rectangle: Image1 comes later than Image2 and so covers it while both are
    // visible.
    for (const auto& component : form.Components()) {
        order.push_back(component->Name);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"Image2", "Label1", "Image1", "Button1", "Button2",
                                               "Button3", "Button4", "ProgressBar1", "Timer1"}));

    EXPECT_TRUE(Of(*form.Image2) == (Geometry{16, 16, 145, 281}));
    EXPECT_TRUE(Of(*form.Label1) == (Geometry{168, 24, 210, 16}));
    EXPECT_TRUE(Of(*form.Image1) == (Geometry{16, 16, 145, 281}));
    // The controls line up on shared edges, so moving one means moving others. Button3 spans 168
    // to 257, Button1 264 to 353 and Button2 400 to 489. Button4 starts at 168 and is 185 wide,
    // ending at 353 with Button1; the progress bar is 321 wide and ends at 489 with Button2.
    EXPECT_TRUE(Of(*form.Button1) == (Geometry{264, 272, 89, 25}));
    EXPECT_TRUE(Of(*form.Button2) == (Geometry{400, 272, 89, 25}));
    EXPECT_EQ(form.Button1->TabOrder, 0);
    EXPECT_EQ(form.Button2->TabOrder, 1);
    EXPECT_TRUE(Of(*form.Button3) == (Geometry{168, 272, 89, 25}));
    EXPECT_EQ(form.Button3->TabOrder, 2);
    EXPECT_FALSE(form.Button3->Visible) << "no backup offered";
    EXPECT_TRUE(Of(*form.Button4) == (Geometry{168, 240, 185, 25}));
    EXPECT_EQ(form.Button4->TabOrder, 3);
    // The band above Button4, as wide as the row of buttons; shown only once a sequence runs.
    EXPECT_TRUE(Of(*form.ProgressBar1) == (Geometry{168, 212, 321, 18}));
    EXPECT_FALSE(form.ProgressBar1->Visible);
    EXPECT_TRUE(form.Button1->ParentFont);
    EXPECT_TRUE(form.Button2->ParentFont);
    // The label has a height of its own, -16 against the form's -12, so unlike the buttons it must
    // not take its font from the parent.
    EXPECT_FALSE(form.Label1->ParentFont);
    EXPECT_EQ(form.Label1->Font.Height, -16);
    EXPECT_TRUE(form.Label1->AutoSize);

    EXPECT_EQ(form.Timer1->Interval, 500);
    EXPECT_FALSE(form.Timer1->Enabled);
    const auto english = EnglishPicture();
    const auto japanese = JapanesePicture();
    // The form of std::equal with four iterators also compares the lengths, so a picture that is
    // cut short or too long fails here instead of being read past its end.
    EXPECT_TRUE(std::equal(english.begin(), english.end(), form.Image1->Picture.begin(),
                           form.Image1->Picture.end()));
    EXPECT_TRUE(std::equal(japanese.begin(), japanese.end(), form.Image2->Picture.begin(),
                           form.Image2->Picture.end()));
    EXPECT_EQ(form.Icon.size(), PlayerIcon().size());
}

struct CreationCase {
    const char* name;
    bool japanese;
    bool playerFound;
    bool refused;
    // Expected:
    const char* caption;
    // A std::string, unlike its neighbours, so that a row can hold a text put together at run
    // time, as the last row does with NotFoundText. The const char* members are compared with
    // EXPECT_STREQ, because EXPECT_EQ on two pointers would compare addresses.
    std::string label;
    const char* next;
    const char* cancel;
};

// The two English rows without a player spell out caption and label, so a changed wording in the
// text table fails here, while the Japanese rows follow their table. Refused drives add a second
// line to the not-found text and change nothing else that is expected.
const CreationCase CreationCases[] = {
    {"English, player", false, true, false, EnglishTexts.Caption, EnglishTexts.StartPrompt,
     "&Next >", "&Cancel"},
    {"English, none", false, false, false, "Sorvex Installer for Mini", "iPod is not found",
     "&Next >", "&Cancel"},
    {"English, none, refused", false, false, true, "Sorvex Installer for Mini",
     "iPod is not found\nRun the installer as administrator", "&Next >", "&Cancel"},
    {"Japanese, player", true, true, false, JapaneseTexts.Caption, JapaneseTexts.StartPrompt,
     JapaneseTexts.NextButton, JapaneseTexts.CancelButton},
    {"Japanese, none", true, false, false, JapaneseTexts.Caption, JapaneseTexts.NotFound,
     JapaneseTexts.NextButton, JapaneseTexts.CancelButton},
    {"Japanese, none, refused", true, false, true, JapaneseTexts.Caption,
     NotFoundText(JapaneseTexts, true), JapaneseTexts.NextButton, JapaneseTexts.CancelButton},
};

TEST_F(Window, CreationSetsLanguageTextsAndWorkFilesForEachCase) {
    for (const CreationCase& c : CreationCases) {
        SCOPED_TRACE(c.name);
        // Needed in every round because creation writes process-wide values: the first case leaves
        // a FailureText behind, and the second, which finds no player, expects none.
        ResetProcessState();
        FakeInstaller fake;
        fake.japanese = c.japanese;
        fake.search = {.Found = c.playerFound,
                       .DrivesRefused = c.refused,
                       .Unavailable = "",
                       .Notice = "",
                       .Backup = ""};
        ui::ScriptedBackend scripted;
        ui::TApplication app{scripted};
        app.Initialize();
        TForm1* form = nullptr;
        app.CreateForm(form, fake.Services());

        EXPECT_EQ(JapaneseUi, c.japanese ? 1 : 0);
        EXPECT_EQ(fake.searches, 1);
        EXPECT_STREQ(form->Caption.c_str(), c.caption);
        EXPECT_EQ(form->Label1->Caption, c.label);
        EXPECT_TRUE(form->Label1->Visible);
        EXPECT_STREQ(form->Button1->Caption.c_str(), c.next);
        EXPECT_STREQ(form->Button2->Caption.c_str(), c.cancel);
        EXPECT_EQ(form->Button1->Enabled, c.playerFound);
        EXPECT_TRUE(form->Button2->Enabled);
        EXPECT_FALSE(form->Button3->Visible);
        EXPECT_FALSE(form->Timer1->Enabled);
        // Image2 stays visible in both languages. Since Image1 lies on top of it in the same
        // place, hiding Image1 alone is enough to switch the picture.
        EXPECT_EQ(form->Image1->Visible, !c.japanese) << "Japanese mode uncovers Image2";
        EXPECT_TRUE(form->Image2->Visible);
        // Only a found player gives a failure text and work files; the text stays English.
        EXPECT_EQ(FailureText, c.playerFound ? "Failed In Installation" : "");
        EXPECT_EQ(fake.named, c.playerFound ? 1 : 0);
        EXPECT_EQ(fake.removed, 0);
        EXPECT_TRUE(fake.sequenceRuns.empty());
    }
}

// A kernel and a root image chosen on the command line are checked when the window is created,
// before anything can be clicked: accepted, the prompt names them; refused, the reason takes the
// prompt's place and Next stays disabled until the user chooses again.
struct GivenSystemCase {
    const char* name;
    bool japanese;
    bool playerFound;
    sorvex::SystemChoice given;
    // What the fake check answers for this case. It does not depend on the paths in given, so a
    // row decides freely whether its choice is accepted.
    std::string refusal;
    // Expected:
    std::string label;
    bool next;
};

// The label names both parts even if only one was chosen. With only a root image given, as in the
// Japanese row, the kernel part reads as carried, then come the separator and the path of the
// image. In the last row there is no player either, and the refusal still wins over the not-found
// text.
const GivenSystemCase GivenSystemCases[] = {
    {"both files",
     false,
     true,
     {.KernelPath = "/k/zImage", .RootImagePath = "/r/root.img.xz"},
     "",
     std::string(EnglishTexts.StartPrompt) +
         "\nYour own system: kernel /k/zImage, root image /r/root.img.xz",
     true},
    {"a kernel, the root filesystem kept",
     false,
     true,
     {.KernelPath = "/k/zImage", .KeepRootFilesystem = true},
     "",
     std::string(EnglishTexts.StartPrompt) +
         "\nYour own system: kernel /k/zImage, the root filesystem on the player kept",
     true},
    {"a root image, in Japanese",
     true,
     true,
     {.RootImagePath = "C:\\images\\root.img"},
     "",
     std::string(JapaneseTexts.StartPrompt) + "\n" + JapaneseTexts.OwnSystem +
         JapaneseTexts.OwnKernel + JapaneseTexts.Carried + JapaneseTexts.PartSeparator +
         JapaneseTexts.OwnRootImage + "C:\\images\\root.img",
     true},
    {"refused",
     false,
     true,
     {.KernelPath = "/k/notes.txt"},
     "the kernel is refused",
     "the kernel is refused",
     false},
    {"refused, no player",
     false,
     false,
     {.KernelPath = "/k/notes.txt"},
     "the kernel is refused",
     "the kernel is refused",
     false},
};

TEST_F(Window, SystemGivenOnTheCommandLineIsCheckedAtCreationAndShown) {
    for (const GivenSystemCase& c : GivenSystemCases) {
        SCOPED_TRACE(c.name);
        ResetProcessState();
        FakeInstaller fake;
        fake.japanese = c.japanese;
        fake.search.Found = c.playerFound;
        fake.givenSystem = c.given;
        // The choice is handed back unchanged, so the paths in the label are those the window
        // passed in. Capturing c by reference holds because the table outlives the fake.
        fake.checkSystem = [&c](const sorvex::SystemChoice& choice) {
            return CheckedSystem{.Choice = choice, .Refusal = c.refusal};
        };
        ui::ScriptedBackend scripted;
        ui::TApplication app{scripted};
        app.Initialize();
        TForm1* form = nullptr;
        app.CreateForm(form, fake.Services());

        // Exactly one check is expected even when no player is found. It is an ASSERT because the
        // next lines index the first element.
        ASSERT_EQ(fake.checkedChoices.size(), 1u);
        EXPECT_EQ(fake.checkedChoices[0].KernelPath, c.given.KernelPath);
        EXPECT_EQ(fake.checkedChoices[0].RootImagePath, c.given.RootImagePath);
        EXPECT_EQ(form->Label1->Caption, c.label);
        EXPECT_EQ(form->Button1->Enabled, c.next);
        // Button4 follows the player and not the outcome of the check: in the refused row with a
        // player, Next is disabled while this button stays enabled, which leaves the user a way to
        // choose another file.
        EXPECT_EQ(form->Button4->Enabled, c.playerFound);
        EXPECT_STREQ(form->Button4->Caption.c_str(), TextsFor(c.japanese).OwnSystemButton);
    }
}

TEST_F(Window, NothingGivenChecksNothing) {
    // The fake's own defaults are used here: a player is found and no system is given. The label
    // must then equal the bare prompt, with no line about an own system added.
    TForm1& form = Create();
    EXPECT_TRUE(installer.checkedChoices.empty());
    EXPECT_EQ(form.Label1->Caption, EnglishTexts.StartPrompt);
    EXPECT_FALSE(form.Label1->WordWrap);
    EXPECT_TRUE(form.Button4->Enabled);
}

// "Use my own system...": the dialog asks the system for each file and checks the choice at
// once; OK makes it the window's, Cancel leaves the window's as it was, and "Carried system" goes
// back to what the installer carries.
TEST_F(Window, OwnSystemDialogChoosesChecksAndGoesBack) {
    // Refuses exactly one path, /r/broken.img, and accepts everything else. The refusal is
    // returned both as the text of the root image and as the refusal of the whole choice, so the
    // dialog's label and the window's label can be checked separately.
    installer.checkSystem = [](const sorvex::SystemChoice& choice) {
        const bool refused = choice.RootImagePath == "/r/broken.img";
        return CheckedSystem{.Choice = choice,
                             .KernelText = choice.KernelPath.empty() ? "" : "kernel summary",
                             .RootImageText = choice.RootImagePath.empty()
                                                  ? ""
                                                  : (refused ? "root refused" : "root summary"),
                             .Refusal = refused ? "root refused" : ""};
    };
    TForm1& form = Create();
    // Clicks in the dialog, once it shows: each a button of the dialog, in turn.
    const auto inDialog = [&](std::vector<ui::TButton * TOwnSystemDialog::*> buttons,
                              std::vector<std::optional<std::string>> files) {
        // The answers are used up in the order of the file questions, and std::nullopt stands for
        // a question the user cancels. They must be in place before the clicks are served.
        backend.AnswerFileRequests(std::move(files));
        backend.Click(*form.Button4);
        // Posted 1 ms after the click on Button4, so it runs while the dialog is open, from inside
        // the ProcessMessages call below. The buttons are pointers to members and are resolved
        // only here, against the dialog that is showing. The list has to end with OkButton or
        // CancelButton, since the dialog must be closed when ProcessMessages returns.
        backend.Post(
            [&, buttons] {
                TOwnSystemDialog& dialog = *form.OwnSystemDialog();
                EXPECT_TRUE(backend.IsShowing(dialog));
                for (auto button : buttons) {
                    backend.Click(*(dialog.*button));
                }
            },
            1ms);
        application.ProcessMessages();
        EXPECT_FALSE(backend.IsShowing(*form.OwnSystemDialog()));
    };
    using D = TOwnSystemDialog;

    inDialog({&D::KernelButton, &D::RootImageButton, &D::OkButton}, {"/k/zImage", "/r/broken.img"});
    // The dialog object can still be read after it has closed, so its labels show what the last
    // round left in them.
    EXPECT_EQ(form.OwnSystemDialog()->KernelLabel->Caption, "kernel summary");
    EXPECT_EQ(form.OwnSystemDialog()->RootImageLabel->Caption, "root refused");
    // OK is accepted even with a refused file: the choice becomes the window's, its reason
    // replaces the prompt, and it is Next that is held back.
    EXPECT_EQ(form.Label1->Caption, "root refused");
    EXPECT_FALSE(form.Button1->Enabled) << "a refused file is never installed";
    ASSERT_EQ(backend.FileRequests().size(), 2u);
    EXPECT_EQ(backend.FileRequests()[0].Title, EnglishTexts.ChooseKernel);
    EXPECT_EQ(backend.FileRequests()[1].Title, EnglishTexts.ChooseRootImage);

    // Another root image, the question for a kernel cancelled: the kernel chosen before stays.
    inDialog({&D::RootImageButton, &D::KernelButton, &D::OkButton}, {"/r/root.img", std::nullopt});
    EXPECT_EQ(form.System().Choice.KernelPath, "/k/zImage");
    EXPECT_EQ(form.Label1->Caption,
              std::string(EnglishTexts.StartPrompt) +
                  "\nYour own system: kernel /k/zImage, root image /r/root.img");
    EXPECT_TRUE(form.Button1->Enabled);

    inDialog({&D::CarriedButton, &D::CancelButton}, {});
    EXPECT_EQ(form.System().Choice.KernelPath, "/k/zImage") << "Cancel keeps the window's choice";

    // The count is taken just before the step, so the test does not depend on how many checks the
    // earlier rounds made, only on this round adding none.
    const std::size_t checks = installer.checkedChoices.size();
    inDialog({&D::CarriedButton, &D::OkButton}, {});
    EXPECT_EQ(installer.checkedChoices.size(), checks) << "the carried system needs no reading";
    EXPECT_EQ(form.OwnSystemDialog()->KernelLabel->Caption, EnglishTexts.CarriedKernel);
    EXPECT_EQ(form.Label1->Caption, EnglishTexts.StartPrompt);
    EXPECT_TRUE(form.Button1->Enabled);
    EXPECT_EQ(installer.sequenceRuns.size(), 0u);
}

TEST_F(Window, TimerMakesTheLabelBlinkWhileTheQueueIsServed) {
    TForm1& form = Create();
    form.Timer1->Enabled = true;
    // Each ProcessMessages call moves the scripted clock on by 100 ms. With an interval of 500 the
    // timer fires on the fifth call, so the first run of true has four entries; after that the
    // label flips every five calls, at 1000, 1500 and 2000 ms.
    backend.AdvanceOnEveryProcessMessages(100ms);
    std::vector<bool> shown;
    for (int call = 0; call < 20; ++call) {
        application.ProcessMessages();
        shown.push_back(form.Label1->Visible);
    }
    // Half a second shown, half a second hidden.
    EXPECT_EQ(shown,
              (std::vector<bool>{true, true, true, true, false, false, false, false, false, true,
                                 true, true, true, true, false, false, false, false, false, true}));
}

TEST_F(Window, NextRunsTheSequenceOnTheWindowAndFinishOnlyCloses) {
    // ShowDone turns Button1 into the button that finishes, which the second click below relies
    // on.
    installer.sequence = [](TForm1& form) {
        EXPECT_FALSE(form.Button1->Enabled) << "Next cannot start the sequence a second time";
        form.ShowDone();
    };
    TForm1& form = Create();
    backend.Click(*form.Button1);
    application.ProcessMessages();
    EXPECT_EQ(installer.sequenceRuns, std::vector<TForm1*>{&form});
    EXPECT_FALSE(application.Terminated());

    // The same button is clicked again, but now it must close the window: the number of runs stays
    // at one and the work files are not removed.
    backend.Click(*form.Button1);
    application.Run();
    EXPECT_EQ(installer.sequenceRuns.size(), 1u);
    EXPECT_EQ(installer.removed, 0) << "Finish touches nothing";
}

// A backup offered at detection: "Restore" shows beside Next and runs the restore of that backup,
// with the restore's own texts; a player in use is offered nothing.
TEST_F(Window, RestoreShowsOnlyWithABackupAndRunsTheRestoreWithItsTexts) {
    for (const bool japanese : {false, true}) {
        SCOPED_TRACE(japanese ? "Japanese" : "English");
        const WindowTexts& texts = TextsFor(japanese);
        ResetProcessState();
        FakeInstaller fake;
        fake.japanese = japanese;
        fake.search.Notice = "restore notice";
        fake.search.Backup = "/backups/player.sorvex-backup";
        std::vector<std::string> seen;
        // The fake runs this callback for a restore too, so restoreRuns and sequenceRuns are what
        // tell the two services apart. The callback makes the same ShowInstalling and ShowDone
        // calls an install would, and the window itself must pick the restore texts because
        // Button3 started the run.
        fake.sequence = [&](TForm1& form) {
            EXPECT_FALSE(form.Button1->Enabled);
            EXPECT_FALSE(form.Button3->Enabled);
            form.ShowInstalling();
            seen.push_back(form.Label1->Caption);
            form.ShowDone();
            seen.push_back(form.Label1->Caption);
        };
        ui::ScriptedBackend scripted;
        ui::TApplication app{scripted};
        app.Initialize();
        TForm1* form = nullptr;
        app.CreateForm(form, fake.Services());
        EXPECT_EQ(form->Label1->Caption, std::string(texts.StartPrompt) + "\nrestore notice");
        EXPECT_TRUE(form->Button3->Visible);
        EXPECT_TRUE(form->Button3->Enabled);
        EXPECT_EQ(form->Button3->Caption, texts.RestoreButton);

        scripted.Click(*form->Button3);
        app.ProcessMessages();
        EXPECT_EQ(fake.restoreRuns, std::vector<std::string>{fake.search.Backup});
        EXPECT_TRUE(fake.sequenceRuns.empty());
        EXPECT_EQ(seen, (std::vector<std::string>{texts.Restoring, texts.Restored}));
        EXPECT_FALSE(form->Button3->Visible);
        EXPECT_EQ(form->Button1->Caption, texts.FinishButton);

        scripted.Click(*form->Button1);
        app.Run();
        EXPECT_EQ(fake.removed, 0) << "Finish touches nothing";
    }

    // A backup is offered here as well, but the player is in use, and that has to win over the
    // backup.
    ResetProcessState();
    FakeInstaller fake;
    fake.search.Backup = "/backups/player.sorvex-backup";
    fake.search.Unavailable = "in use: /dev/sdb2";
    ui::ScriptedBackend scripted;
    ui::TApplication app{scripted};
    app.Initialize();
    TForm1* form = nullptr;
    app.CreateForm(form, fake.Services());
    EXPECT_FALSE(form->Button3->Visible);
}

TEST_F(Window, CancelRemovesTheWorkFilesAndCloses) {
    // Without a player no work file was named, yet Cancel is expected to call the removal all the
    // same. At least one call is required rather than exactly one, so a repeated removal is
    // allowed.
    for (bool found : {true, false}) {
        ResetProcessState();
        FakeInstaller fake;
        fake.search.Found = found;
        ui::ScriptedBackend scripted;
        ui::TApplication app{scripted};
        app.Initialize();
        app.CreateForm(Form1, fake.Services());
        scripted.Click(*Form1->Button2);
        app.Run();
        EXPECT_GE(fake.removed, 1);
        EXPECT_TRUE(fake.sequenceRuns.empty());
    }
}

// Another program has the player: the window names why, offers only Cancel, and names no work
// file, since no install can run.
TEST_F(Window, APlayerInUseKeepsNextDisabledAndSaysWhy) {
    for (const bool japanese : {false, true}) {
        ResetProcessState();
        FakeInstaller fake;
        fake.japanese = japanese;
        // Found and Unavailable are set together: the player is there but cannot be used. The
        // reason must win over the normal prompt, and no work files may be named although a player
        // was found.
        fake.search = {.Found = true,
                       .DrivesRefused = false,
                       .Unavailable = "in use: /dev/sdb2",
                       .Notice = "",
                       .Backup = ""};
        ui::ScriptedBackend scripted;
        ui::TApplication app{scripted};
        app.Initialize();
        TForm1* form = nullptr;
        app.CreateForm(form, fake.Services());
        EXPECT_EQ(form->Label1->Caption, "in use: /dev/sdb2");
        EXPECT_FALSE(form->Button1->Enabled);
        EXPECT_TRUE(form->Button2->Enabled);
        EXPECT_EQ(fake.named, 0);
        EXPECT_EQ(form->Caption, TextsFor(japanese).Caption);
    }
}

// An interrupt (a signal to the process) closes the window as Cancel would: at once while it
// waits, and once the sequence has returned while it runs, which it asks to stop as long as
// Cancel could.
// Before Next, each change of the disks is one search, shown from scratch: the player ready (with
// Restore where it has a backup), in use, or gone; the work files are named while a free player is
// shown and removed when it goes.
TEST_F(Window, FollowsThePlayerAsItComesAndGoesBeforeNext) {
    const PlayerSearchResult none{};
    const PlayerSearchResult free{.Found = true};
    const PlayerSearchResult withBackup{
        .Found = true, .Notice = "restore notice", .Backup = "/b/x"};
    const PlayerSearchResult inUse{.Found = true, .Unavailable = "in use"};
    // Found is false here, yet a reason is given. The label must show that reason and not the
    // general not-found text.
    const PlayerSearchResult mac{.Found = false, .Unavailable = "formatted for a Mac"};
    struct Step {
        const char* name;
        PlayerSearchResult search;
        std::string label;
        bool next;
        bool restore;
        // This and the next member are running totals since the window was created, not changes
        // made by the step.
        int named;
        int removed;
    };
    // Only a change between a free player and none counts. Going from free to in use removes once
    // (1, 1); freed again names once (2, 1); another free player changes neither; its removal
    // makes (2, 2); the unusable one named nothing, so there is nothing to remove; the last one
    // makes (3, 2).
    const Step steps[] = {
        {"attached", free, EnglishTexts.StartPrompt, true, false, 1, 0},
        {"in use", inUse, "in use", false, false, 1, 1},
        {"freed, with a backup", withBackup,
         std::string(EnglishTexts.StartPrompt) + "\nrestore notice", true, true, 2, 1},
        {"another without one", free, EnglishTexts.StartPrompt, true, false, 2, 1},
        {"removed", none, EnglishTexts.NotFound, false, false, 2, 2},
        {"a Mac's", mac, "formatted for a Mac", false, false, 2, 2},
        {"attached again", free, EnglishTexts.StartPrompt, true, false, 3, 2},
    };
    installer.search = none;
    TForm1& form = Create();
    // Creating the window must have set this callback. It is an ASSERT because the loop below
    // calls it.
    ASSERT_TRUE(installer.drivesChanged) << "the window watches the disks";
    EXPECT_EQ(form.Label1->Caption, EnglishTexts.NotFound);
    EXPECT_EQ(installer.named, 0);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // The result has to be replaced before the callback is called, since the search runs
        // inside that call and the controls are checked right after it.
        installer.search = step.search;
        installer.drivesChanged();
        EXPECT_EQ(form.Label1->Caption, step.label);
        EXPECT_EQ(form.Button1->Enabled, step.next);
        EXPECT_EQ(form.Button4->Enabled, step.next);
        EXPECT_EQ(form.Button3->Visible, step.restore);
        EXPECT_EQ(installer.named, step.named);
        EXPECT_EQ(installer.removed, step.removed);
    }
    EXPECT_EQ(installer.searches, 1 + static_cast<int>(std::size(steps)));
    // Restore puts back the backup of the player shown when it was offered.
    installer.search = withBackup;
    installer.drivesChanged();
    backend.Click(*form.Button3);
    application.ProcessMessages();
    EXPECT_EQ(installer.restoreRuns, std::vector<std::string>{"/b/x"});
}

// Once Next was clicked the window shows that run and what came of it, whatever comes or goes;
// while the dialog of "Use my own system..." is open, a change is looked at once it has closed.
TEST_F(Window, LooksForThePlayerAgainNeitherAfterNextNorUnderTheDialog) {
    TForm1& form = Create();
    // Nothing tells the window of this yet, so it still shows the player found at creation and
    // Button4 can be clicked.
    installer.search = {};
    backend.Click(*form.Button4);
    backend.Post(
        [&] {
            // Two changes arrive while the dialog is open and are merged into a single search
            // after it closes, which brings the total from 1 to 2.
            installer.drivesChanged();
            installer.drivesChanged();
            EXPECT_EQ(installer.searches, 1) << "searched under the dialog";
            backend.Click(*form.OwnSystemDialog()->CancelButton);
        },
        1ms);
    application.ProcessMessages();
    EXPECT_EQ(installer.searches, 2);
    EXPECT_EQ(form.Label1->Caption, EnglishTexts.NotFound);

    installer.search = PlayerSearchResult{.Found = true};
    installer.drivesChanged();
    ASSERT_TRUE(form.Button1->Enabled);
    // One change comes from inside the run and another after it has ended. Neither may start a
    // search, so the total stays at 3: creation, the closed dialog, and the change just before
    // Next.
    installer.sequence = [&](TForm1&) { installer.drivesChanged(); };
    backend.Click(*form.Button1);
    application.ProcessMessages();
    installer.search = {};
    installer.drivesChanged();
    EXPECT_EQ(installer.searches, 3);
    EXPECT_EQ(installer.sequenceRuns.size(), 1u);
}

TEST_F(Window, AnInterruptClosesTheWindowAsCancelWould) {
    TForm1& form = Create();
    form.Interrupted();
    application.Run();
    EXPECT_EQ(installer.removed, 1);

    for (const bool writing : {false, true}) {
        ResetProcessState();
        FakeInstaller fake;
        bool stopAsked = false;
        auto services = fake.Services();
        // Replaces the fake's own sequence in this copy of the services. Disabling Button2 puts
        // the window in the state it has after the first write, and that state decides whether the
        // interrupt becomes a stop request. In both cases the window must close once the sequence
        // has returned.
        services.InstallSequence = [&](TForm1& running) {
            running.Button2->Enabled = !writing;
            running.Interrupted();
            stopAsked = running.StopRequested();
        };
        ui::ScriptedBackend scripted;
        ui::TApplication app{scripted};
        app.Initialize();
        app.CreateForm(Form1, services);
        scripted.Click(*Form1->Button1);
        app.Run();
        EXPECT_EQ(stopAsked, !writing);
        EXPECT_TRUE(app.Terminated());
    }
}

TEST_F(Window, ClosingFromTheTitleBarRemovesTheWorkFiles) {
    Create();
    backend.RequestClose(*Form1);
    application.Run();
    EXPECT_EQ(installer.removed, 1);
}

TEST(StartUp, RunsTheWindowUntilClosedAndEndsWithZero) {
    ResetProcessState();
    FakeInstaller fake;
    ui::ScriptedBackend scripted;
    bool shown = false;
    fake.search.Found = true;
    auto services = fake.Services();
    // StartInstaller builds the application and the form itself, so the test needs a hook that
    // runs during creation. Work files are named only for a usable player, hence Found is set
    // above. Form1 must already point to the new form at this moment, because the click is aimed
    // at its Button2; the 1000 ms delay lets the posted check run first.
    services.NameWorkFiles = [&] {
        scripted.Post([&] { shown = scripted.IsShowing(*Form1); });
        scripted.Click(*Form1->Button2, 1000ms);
    };
    EXPECT_EQ(StartInstaller(scripted, services), 0);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(scripted.Messages().empty());
}

TEST(StartUp, ShowsAnExceptionThatReachesItAndStillEndsWithZero) {
    struct Case {
        std::function<PlayerSearchResult(bool)> findPlayer;
        const char* shown;
    };
    // The first case throws the library's own exception and its text must be shown. The second
    // throws a standard exception of another type, which must also end in one error message and
    // the same return value.
    const Case cases[] = {
        {[](bool) -> PlayerSearchResult { throw ui::Exception("Drive list unreadable"); },
         "Drive list unreadable"},
        {[](bool) -> PlayerSearchResult { throw std::bad_alloc(); }, ""},
    };
    for (const Case& c : cases) {
        ResetProcessState();
        FakeInstaller fake;
        auto services = fake.Services();
        services.FindPlayer = c.findPlayer;
        ui::ScriptedBackend scripted{"/usr/bin/sorvex-installer"};
        EXPECT_EQ(StartInstaller(scripted, services), 0);
        ASSERT_EQ(scripted.Messages().size(), 1u);
        EXPECT_EQ(scripted.Messages()[0].Text, c.shown);
        // The title is the last part of the program path given to the backend, without its
        // directories.
        EXPECT_EQ(scripted.Messages()[0].Title, "sorvex-installer");
        EXPECT_EQ(scripted.Messages()[0].Kind, ui::MessageKind::Error);
    }
}

// A sequence as the window runs it: steps that serve the queue, a look at StopRequested at each
// step boundary before the first write, and Button2 disabled from the first write on.
struct SteppingSequence {
    FakeInstaller& installer;
    int steps = 6;
    // Counted from 0, so steps 0 to 2 can still be stopped and step 3 writes. One step serves the
    // queue five times, which is 500 ms at 100 ms a call: writing begins at about 1500 ms and all
    // six steps take about 3000 ms.
    int firstWrite = 3;
    bool fails = false;
    int stepsRun = 0;
    // Stays at -1 until the sequence comes to its end, so a run that never got there is not
    // mistaken for one that saw no removal.
    int removedDuringRun = -1;

    void operator()(TForm1& form) {
        for (int step = 0; step < steps; ++step) {
            // Past the first write the request is no longer looked at, so the remaining steps
            // always run to the end.
            if (step < firstWrite && form.StopRequested()) {
                break;
            }
            if (step == firstWrite) {
                form.ShowWritingBegun();
            }
            for (int block = 0; block < 5; ++block) {
                ui::Application->ProcessMessages();
            }
            ++stepsRun;
        }
        // Read before returning or throwing, because the window may remove the work files as soon
        // as the sequence has given control back.
        removedDuringRun = installer.removed;
        if (fails) {
            throw ui::Exception("broken");
        }
    }
};

class WindowDuringSequence : public testing::Test {
  protected:
    // The click on Next is only queued here. The sequence starts when a test calls Run, so a test
    // body can still add timed events or set sequence.fails first. The delays used in the tests
    // are measured on the scripted clock from about this point.
    WindowDuringSequence() {
        ResetProcessState();
        auto services = installer.Services();
        services.InstallSequence = [this](TForm1& form) { sequence(form); };
        application.Initialize();
        application.CreateForm(Form1, services);
        backend.AdvanceOnEveryProcessMessages(100ms);
        backend.Click(*Form1->Button1);
    }

    FakeInstaller installer;
    SteppingSequence sequence{installer};
    ui::ScriptedBackend backend;
    ui::TApplication application{backend};
};

// At 700 ms the click is served within the second step, which lasts from 500 to 1000 ms. That step
// still finishes, the check before the third one ends the loop, and so two steps have run. The
// work files may go only after the sequence has returned.
TEST_F(WindowDuringSequence, CancelBeforeTheFirstWriteStopsAtAStepBoundaryThenCleansAndCloses) {
    backend.Click(*Form1->Button2, 700ms); // in the second step
    application.Run();
    EXPECT_EQ(sequence.stepsRun, 2);
    EXPECT_EQ(sequence.removedDuringRun, 0) << "the running steps still need the work files";
    EXPECT_GE(installer.removed, 1);
    EXPECT_TRUE(application.Terminated());
}

// A close request takes the same path as Cancel: it neither closes the window at once nor gets
// lost, but stops the sequence at the next step boundary.
TEST_F(WindowDuringSequence, TitleBarCloseBeforeTheFirstWriteDoesTheSame) {
    backend.RequestClose(*Form1, 700ms);
    application.Run();
    EXPECT_EQ(sequence.stepsRun, 2);
    EXPECT_EQ(sequence.removedDuringRun, 0);
    EXPECT_GE(installer.removed, 1);
}

// Writing began at about 1500 ms, so both requests come too late: the close is refused and the
// click meets a disabled button. The refused close is not kept for later either, so after the
// sixth step the window stays open, and the posted Terminate at 10000 ms is what ends Run.
TEST_F(WindowDuringSequence, CloseRequestAfterTheFirstWriteIsRefusedUntilTheSequenceEnds) {
    backend.RequestClose(*Form1, 2000ms); // after the first write
    backend.Click(*Form1->Button2, 2100ms);
    backend.Post([this] { application.Terminate(); }, 10000ms);
    application.Run();
    EXPECT_EQ(sequence.stepsRun, 6) << "a half-written player is never left";
    EXPECT_EQ(installer.removed, 0);
    EXPECT_FALSE(Form1->StopRequested());
}

TEST_F(WindowDuringSequence, ASequenceThatThrowsLeavesTheWindowClosable) {
    sequence.fails = true;
    // The sequence throws at about 3000 ms, after its last step. The exception must become a
    // message and leave Run going, and the window must accept this later close request and remove
    // the work files once.
    backend.RequestClose(*Form1, 5000ms);
    application.Run();
    ASSERT_EQ(backend.Messages().size(), 1u);
    EXPECT_EQ(backend.Messages()[0].Text, "broken");
    EXPECT_EQ(installer.removed, 1);
}

} // namespace
