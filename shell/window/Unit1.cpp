// The wizard window: its controls as designed, the language and texts at creation, and the
// handlers of its buttons, timer and close request.
#include "shell/window/Unit1.h"

#include "shell/system_choice_options.h"
#include "shell/texts/texts.h"
#include "shell/window/artwork.h"
#include "shell/window/fonts.h"
#include "shell/window/own_system_dialog.h"
#include "shell/window/process_state.h"
#include "shell/window/window_path.h"

#include <utility>

TForm1* Form1 = nullptr;

namespace {

std::vector<unsigned char> Bytes(std::span<const unsigned char> data) {
    return {data.begin(), data.end()};
}

// "Your own system: kernel FILE, root image FILE", with "(carried)" for a file not chosen; empty
// when nothing was chosen.
std::string OwnSystemLine(const sorvex::SystemChoice& choice, const WindowTexts& texts) {
    if (!sorvex::SystemChosen(choice)) {
        return "";
    }
    const auto part = [&texts](const char* what, const std::string& path) {
        return what + (path.empty() ? std::string(texts.Carried) : PathForTheWindow(path));
    };
    return texts.OwnSystem + part(texts.OwnKernel, choice.KernelPath) + texts.PartSeparator +
           (choice.KeepRootFilesystem ? std::string(texts.RootFilesystemKept)
                                      : part(texts.OwnRootImage, choice.RootImagePath));
}

} // namespace

// Controls are created in the order in which they are painted, which is not the order of their
// declaration: Image1 lies above Image2 and hides it while it is visible.
TForm1::TForm1(ui::TApplication& owner, WindowServices services)
    : TForm(owner, "Form1"), services_(std::move(services)) {
    Caption = EnglishTexts.Caption;
    Left = 192;
    Top = 114;
    ClientWidth = 518;
    ClientHeight = 308;
    BorderStyle = ui::TBorderStyle::Single;
    BorderIcons = {.SystemMenu = true, .Minimize = false, .Maximize = false};
    Color = ui::SystemColor::ButtonFace;
    Font = WindowFont();
    Icon = Bytes(PlayerIcon());

    Image2 = Create<ui::TImage>("Image2");
    Image2->SetBounds(16, 16, 145, 281);
    Image2->Picture = Bytes(JapanesePicture());

    Label1 = Create<ui::TLabel>("Label1");
    Label1->SetBounds(168, 24, 210, 16);
    Label1->Caption = EnglishTexts.StartPrompt;
    Label1->ParentFont = false;
    Label1->Font = StatusFont();

    Image1 = Create<ui::TImage>("Image1");
    Image1->SetBounds(16, 16, 145, 281);
    Image1->Picture = Bytes(EnglishPicture());

    Button1 = Create<ui::TButton>("Button1");
    Button1->SetBounds(264, 272, 89, 25);
    Button1->Caption = EnglishTexts.NextButton;
    Button1->TabOrder = 0;
    Button1->OnClick = [this](ui::TObject* sender) { Button1Click(sender); };

    Button2 = Create<ui::TButton>("Button2");
    Button2->SetBounds(400, 272, 89, 25);
    Button2->Caption = EnglishTexts.CancelButton;
    Button2->TabOrder = 1;
    Button2->OnClick = [this](ui::TObject* sender) { Button2Click(sender); };

    // Where a wizard's "Back" would be, beside Next.
    Button3 = Create<ui::TButton>("Button3");
    Button3->SetBounds(168, 272, 89, 25);
    Button3->Caption = EnglishTexts.RestoreButton;
    Button3->TabOrder = 2;
    Button3->Visible = false;
    Button3->OnClick = [this](ui::TObject* sender) { Button3Click(sender); };

    // Above the row of buttons, clear of Restore and of the status text.
    Button4 = Create<ui::TButton>("Button4");
    Button4->SetBounds(168, 240, 185, 25);
    Button4->Caption = EnglishTexts.OwnSystemButton;
    Button4->TabOrder = 3;
    Button4->Enabled = false;
    Button4->OnClick = [this](ui::TObject* sender) { Button4Click(sender); };

    // Under the status text, clear of the longest reason it shows, and as wide as the row of
    // buttons below it.
    ProgressBar1 = Create<ui::TProgressBar>("ProgressBar1");
    ProgressBar1->SetBounds(168, 212, 321, 18);
    ProgressBar1->Visible = false;

    Timer1 = Create<ui::TTimer>("Timer1");
    Timer1->Interval = 500;
    Timer1->Enabled = false;
    Timer1->OnTimer = [this](ui::TObject* sender) { Timer1Timer(sender); };

    OnCreate = [this](ui::TObject* sender) { FormCreate(sender); };
    OnCloseQuery = [this](ui::TObject* sender, bool& canClose) {
        FormCloseQuery(sender, canClose);
    };
}

void TForm1::FormCreate(ui::TObject*) {
    if (services_.SystemLanguageIsJapanese()) {
        JapaneseUi = 1;
        const WindowTexts& texts = TextsFor(true);
        Caption = texts.Caption;
        Button1->Caption = texts.NextButton;
        Label1->Caption = texts.StartPrompt;
        Button2->Caption = texts.CancelButton;
        Image1->Visible = false;
    }
    Button4->Caption = TextsFor(JapaneseUi == 1).OwnSystemButton;
    // As on the console, the files chosen on the command line are read and judged before any
    // player is looked at, and before Next can be clicked.
    if (sorvex::SystemChosen(services_.GivenSystem)) {
        system_ = services_.CheckSystem(services_.GivenSystem, JapaneseUi == 1);
    }
    // Watched from before the first search, so that a player attached meanwhile is not missed.
    if (services_.WatchDrives) {
        services_.WatchDrives(*ui::Application, [this] { DrivesChanged(); });
    }
    ShowSearch(services_.FindPlayer(JapaneseUi == 1));
}

// Each search is shown from scratch, as the one before may have found another player or none. The
// work files are named while a free player is shown, and go with it.
void TForm1::ShowSearch(const PlayerSearchResult& search) {
    const WindowTexts& texts = TextsFor(JapaneseUi == 1);
    const bool wasFree = playerFree_;
    playerFree_ = search.Found && search.Unavailable.empty();
    backup_.clear();
    Button3->Visible = false;
    Label1->WordWrap = false;
    if (!search.Unavailable.empty()) {
        // A player that another program has in use, or that cannot be used at all (a Mac
        // formatted it), is named with why; the window offers nothing to click but Cancel.
        ShowReason(search.Unavailable);
    } else if (!playerFree_) {
        Label1->Caption = NotFoundText(texts, search.DrivesRefused);
    } else {
        playerText_ = texts.StartPrompt;
        if (!search.Notice.empty()) {
            playerText_ += "\n" + search.Notice;
        }
    }
    ShowPlayerAndSystem();
    if (!playerFree_) {
        if (wasFree) {
            services_.RemoveWorkFiles();
        }
        return;
    }
    if (!search.Backup.empty()) {
        OfferRestore(search.Backup);
    }
    FailureText = FailureMessage;
    if (!wasFree) {
        services_.NameWorkFiles();
    }
}

// Once Next or Restore was clicked the window shows that run and what came of it, whatever comes
// or goes; so does a window that is closing. The search may have polkit ask for a password, so
// while the dialog of Button4 is open it waits until the dialog closes.
void TForm1::DrivesChanged() {
    if (sequenceBegun_ || interrupted_ || ui::Application->Terminated()) {
        return;
    }
    if (dialogOpen_) {
        drivesChangedMeanwhile_ = true;
        return;
    }
    ShowSearch(services_.FindPlayer(JapaneseUi == 1));
}

// A refusal takes the place of whatever Label1 said: nothing can be installed until the user
// chooses again. Otherwise the prompt for a free player gets the line that names the system.
void TForm1::ShowPlayerAndSystem() {
    Button1->Enabled = playerFree_ && system_.Refusal.empty();
    Button4->Enabled = playerFree_;
    if (!system_.Refusal.empty()) {
        ShowReason(system_.Refusal);
        return;
    }
    if (!playerFree_) {
        return;
    }
    const std::string own = OwnSystemLine(system_.Choice, TextsFor(JapaneseUi == 1));
    const std::string text = own.empty() ? playerText_ : playerText_ + "\n" + own;
    if (text.find('\n') == std::string::npos) {
        Label1->WordWrap = false;
        Label1->Caption = text;
    } else {
        ShowReason(text);
    }
}

void TForm1::UseSystem(CheckedSystem system) {
    system_ = std::move(system);
    ShowPlayerAndSystem();
}

void TForm1::Button4Click(ui::TObject*) {
    if (dialog_ == nullptr) {
        ui::Application->CreateForm(dialog_, services_.CheckSystem, JapaneseUi == 1);
    }
    dialogOpen_ = true;
    std::optional<CheckedSystem> chosen = dialog_->Ask(system_);
    dialogOpen_ = false;
    if (chosen) {
        UseSystem(std::move(*chosen));
    }
    if (std::exchange(drivesChangedMeanwhile_, false)) {
        DrivesChanged();
    }
}

void TForm1::Button1Click(ui::TObject*) {
    if (InstallDone == 1) {
        Close();
        return;
    }
    RunSequence([this] { services_.InstallSequence(*this); });
}

void TForm1::Button3Click(ui::TObject*) {
    restoring_ = true;
    RunSequence([this] { services_.RestoreSequence(*this, backup_); });
}

void TForm1::RunSequence(const std::function<void()>& sequence) {
    // They stay disabled until the sequence completes, so no sequence ever runs twice at once or
    // beside the other.
    Button1->Enabled = false;
    Button3->Enabled = false;
    Button4->Enabled = false;
    sequenceBegun_ = true;
    sequenceRunning_ = true;
    try {
        sequence();
    } catch (...) {
        sequenceRunning_ = false;
        throw;
    }
    sequenceRunning_ = false;
    if (stopRequested_ || interrupted_) {
        Close();
    }
}

// While the sequence runs its steps still read the work files: they go, and the window closes,
// only once the sequence has stopped.
void TForm1::Button2Click(ui::TObject*) {
    if (sequenceRunning_) {
        stopRequested_ = true;
        return;
    }
    services_.RemoveWorkFiles();
    Close();
}

void TForm1::Interrupted() {
    interrupted_ = true;
    if (!sequenceRunning_) {
        Close();
    } else if (Button2->Enabled) {
        stopRequested_ = true;
    }
}

void TForm1::ShowInstalling() {
    Timer1->Enabled = true;
    const WindowTexts& texts = TextsFor(JapaneseUi == 1);
    Label1->Caption = restoring_ ? texts.Restoring : texts.Installing;
    ProgressBar1->AccessibleName = restoring_ ? texts.RestoreProgress : texts.InstallProgress;
    ProgressBar1->Position = 0;
    ProgressBar1->Visible = true;
}

void TForm1::ShowWritingBegun() {
    Button2->Enabled = false;
}

// The last share is kept for ShowDone: a run that moved all it expected has still to say so.
void TForm1::ShowProgress(std::int64_t moved, std::int64_t toMove) {
    if (toMove <= 0) {
        return;
    }
    const auto share = static_cast<int>(
        std::min<std::int64_t>(ProgressBar1->Max - 1, moved * ProgressBar1->Max / toMove));
    ProgressBar1->Position = std::max(ProgressBar1->Position, share);
}

// Completion runs with no message served in between, so the finished window is never seen with
// its text hidden or the timer still ticking.
void TForm1::ShowDone(const std::string& furtherLines) {
    const WindowTexts& texts = TextsFor(JapaneseUi == 1);
    const std::string done = restoring_ ? texts.Restored : texts.Done;
    if (furtherLines.empty()) {
        Label1->Caption = done;
    } else {
        ShowReason(done + furtherLines);
    }
    Button3->Visible = false;
    ProgressBar1->Position = ProgressBar1->Max;
    Button1->Caption = texts.FinishButton;
    Button2->Enabled = false;
    Button1->Enabled = true;
    Label1->Visible = true;
    Timer1->Enabled = false;
    InstallDone = 1;
}

void TForm1::ShowFailure(const std::string& reason) {
    ui::ShowMessage(restoring_ ? TextsFor(JapaneseUi == 1).RestoreFailed : FailureText);
    ShowReason(reason);
    Label1->Visible = true;
    Timer1->Enabled = false;
    Button2->Enabled = true;
}

// A reason names paths and the system's own words and may be longer than the window is wide: it
// is broken into lines that end short of the window's right edge by the picture's margin.
void TForm1::ShowReason(const std::string& reason) {
    Label1->WordWrap = true;
    Label1->Width = ClientWidth - Label1->Left - Image1->Left;
    Label1->Caption = reason;
}

void TForm1::OfferRestore(const std::string& backup) {
    backup_ = backup;
    Button3->Caption = TextsFor(JapaneseUi == 1).RestoreButton;
    Button3->Enabled = true;
    Button3->Visible = true;
}

void TForm1::Timer1Timer(ui::TObject*) {
    Label1->Visible = !Label1->Visible;
}

// Closing from the title bar is a Cancel: it takes the work files along, or, while the sequence
// runs, asks it to stop as long as Cancel could. After a completed install the work files are
// gone already and nothing is touched.
void TForm1::FormCloseQuery(ui::TObject*, bool& CanClose) {
    if (sequenceRunning_) {
        if (Button2->Enabled) {
            stopRequested_ = true;
        }
        CanClose = false;
        return;
    }
    if (InstallDone == 0) {
        services_.RemoveWorkFiles();
    }
}
