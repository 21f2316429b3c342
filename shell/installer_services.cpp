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

void RunSequence(TForm1& form, const std::string& installerPath) {
    const bool japanese = JapaneseUi == 1;
    sorvex::InstallSession session({installerPath, japanese});
    auto failure = session.Find();
    // The window said that the mounts go when Next is clicked.
    if (!failure && !session.Mounts().empty()) {
        failure = session.UnmountPlayer();
    }
    if (failure) {
        if (failure->Cause == sorvex::FailureCause::NotFound) {
            form.Label1->Caption = NotFoundText(TextsFor(japanese), false);
        } else {
            form.ShowReason(InTheWindowsLanguage(*failure, japanese));
        }
        return;
    }
    form.ShowInstalling();

    const sorvex::InstallResult result = session.Run(
        {
            .ProcessMessages = [] { ui::Application->ProcessMessages(); },
            .Progress = {},
            .StopRequested = [&form] { return form.StopRequested(); },
            .FirstWriteBegins = [&form] { form.ShowWritingBegun(); },
        },
        std::exchange(ProcessWorkFiles, {}));
    // Where the backup is, whatever the outcome, once there is one.
    const std::string backup =
        result.BackupPath.empty()
            ? ""
            : "\n" + InTheWindowsLanguage(sorvex::BackupKept(result.BackupPath), japanese);
    if (result.Succeeded) {
        const std::string after =
            InTheWindowsLanguage(sorvex::AfterInstall(result.Release), japanese);
        form.ShowDone((after.empty() ? "" : "\n" + after) + backup);
    } else if (result.Failure.Cause != sorvex::FailureCause::Stopped) {
        form.ShowFailure(InTheWindowsLanguage(result.Failure, japanese) + backup);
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
