// The installer's services. The work files are the process's own, named once a free player has
// been found at window creation, handed to the install session once "Next" has found the player
// again, and removed by the session, by Cancel or by closing the window.
#include "shell/installer_services.h"

#include "install/install_session.h"
#include "platform/interrupts.h"
#include "player/find_player.h"
#include "shell/Unit1.h"
#include "shell/install_reasons.h"
#include "shell/process_state.h"
#include "shell/release_texts.h"
#include "shell/system_language.h"
#include "shell/texts.h"
#include "work/work_files.h"

#include <utility>

namespace {

sorvex::WorkFiles ProcessWorkFiles;

std::string InTheWindowsLanguage(const sorvex::InstallFailure& failure, bool japanese) {
    const sorvex::InstallReason reason = sorvex::ReasonFor(failure);
    return japanese ? reason.Japanese : reason.English;
}

std::string InTheWindowsLanguage(const sorvex::InstallReason& reason, bool japanese) {
    return japanese ? reason.Japanese : reason.English;
}

// The window installs onto one player only: with several attached it says to attach only one.
PlayerSearchResult SearchForPlayer(bool japanese) {
    sorvex::PlayerDrive drive;
    PlayerSearchResult result;
    result.Drive = sorvex::FindPlayer(drive, result.DrivesRefused);
    if (result.Drive == -1) {
        return result;
    }
    sorvex::InstallSession probe({});
    if (const auto unavailable = probe.Find()) {
        result.Unavailable = InTheWindowsLanguage(*unavailable, japanese);
    } else if (!probe.Mounts().empty()) {
        result.Notice = InTheWindowsLanguage(sorvex::MountedNotice(), japanese);
    }
    return result;
}

// Completion runs with no message served in between, so the finished window is never seen with
// its text hidden or the timer still ticking.
void ShowDone(TForm1& form, const WindowTexts& texts, const sorvex::PlayerRelease& release) {
    const std::string after = InTheWindowsLanguage(sorvex::AfterInstall(release), JapaneseUi == 1);
    form.Label1->Caption = after.empty() ? std::string(texts.Done) : texts.Done + ("\n" + after);
    form.Button1->Caption = texts.FinishButton;
    form.Button2->Enabled = false;
    form.Button1->Enabled = true;
    form.Label1->Visible = true;
    form.Timer1->Enabled = false;
    InstallDone = 1;
}

// The work files are already gone; Next stays disabled as the player may be half written, and
// Cancel closes the window.
void ShowFailure(TForm1& form, const sorvex::InstallFailure& failure) {
    ui::ShowMessage(FailureText);
    form.Label1->Caption = InTheWindowsLanguage(failure, JapaneseUi == 1);
    form.Label1->Visible = true;
    form.Timer1->Enabled = false;
    form.Button2->Enabled = true;
}

void RunSequence(TForm1& form, const std::string& installerPath) {
    const WindowTexts& texts = TextsFor(JapaneseUi == 1);
    form.Button1->Enabled = false;
    sorvex::InstallSession session({installerPath, JapaneseUi == 1});
    auto failure = session.Find();
    // The window said that the mounts go when Next is clicked.
    if (!failure && !session.Mounts().empty()) {
        failure = session.UnmountPlayer();
    }
    if (failure) {
        form.Label1->Caption = failure->Cause == sorvex::FailureCause::NotFound
                                   ? NotFoundText(texts, false)
                                   : InTheWindowsLanguage(*failure, JapaneseUi == 1);
        return;
    }
    form.Timer1->Enabled = true;
    form.Label1->Caption = texts.Installing;

    const sorvex::InstallResult result =
        session.Run({
                        .ProcessMessages = [] { ui::Application->ProcessMessages(); },
                        .Progress = {},
                        .StopRequested = [&form] { return form.StopRequested(); },
                        .FirstWriteBegins = [&form] { form.Button2->Enabled = false; },
                    },
                    std::exchange(ProcessWorkFiles, {}));
    if (result.Succeeded) {
        ShowDone(form, texts, result.Release);
    } else if (result.Failure.Cause != sorvex::FailureCause::Stopped) {
        ShowFailure(form, result.Failure);
    }
}

void CatchInterrupts(ui::TApplication& application) {
    sorvex::platform::CatchInterrupts();
    application.WatchHandle(sorvex::platform::InterruptWakeHandle(), [] {
        sorvex::platform::ClearInterruptWake();
        if (Form1 != nullptr) {
            Form1->Interrupted();
        }
    });
}

} // namespace

WindowServices InstallerServices(std::string installerPath) {
    return {
        .SystemLanguageIsJapanese = SystemLanguageIsJapanese,
        .FindPlayer = SearchForPlayer,
        .NameWorkFiles = [] { sorvex::NameWorkFiles(ProcessWorkFiles); },
        .RemoveWorkFiles = [] { sorvex::RemoveWorkFiles(ProcessWorkFiles); },
        .InstallSequence = [installerPath = std::move(installerPath)](
                               TForm1& form) { RunSequence(form, installerPath); },
        .CatchInterrupts = CatchInterrupts,
    };
}
