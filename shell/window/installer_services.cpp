// The installer's services. The work files are the process's own, named once a free player has
// been found at window creation, handed to the install session once "Next" has found the player
// again, and removed by the session, by a restore (which needs none, and after which no install
// follows in the window), by Cancel or by closing the window.
#include "shell/window/installer_services.h"

#include "install/install_payloads.h"
#include "install/install_session.h"
#include "platform/drive_watch.h"
#include "platform/interrupts.h"
#include "platform/system_language.h"
#include "player/find_player.h"
#include "shell/texts/chosen_system_texts.h"
#include "shell/texts/install_reasons.h"
#include "shell/texts/release_texts.h"
#include "shell/texts/texts.h"
#include "shell/window/Unit1.h"
#include "shell/window/process_state.h"
#include "shell/window/window_path.h"
#include "work/work_files.h"

#include <utility>
#include <vector>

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
// A free player that carries this installer's firmware is offered its backup to restore.
PlayerSearchResult SearchForPlayer(bool japanese) {
    sorvex::PlayerSearchNotes notes;
    const std::vector<sorvex::PlayerDrive> players = sorvex::FindPlayers(notes);
    PlayerSearchResult result;
    result.Found = !players.empty();
    result.DrivesRefused = notes.DrivesRefused;
    if (!result.Found) {
        if (!notes.MacFormatted.empty() || notes.NotAuthorized) {
            result.Unavailable = InTheWindowsLanguage(sorvex::NoPlayer(notes), japanese);
        }
        return result;
    }
    // The players just found are judged as they are, without looking at the disks again.
    sorvex::InstallSession probe({});
    if (const auto unavailable = probe.Find(players, notes, "")) {
        result.Unavailable = InTheWindowsLanguage(*unavailable, japanese);
        return result;
    }
    const auto addNotice = [&](const sorvex::InstallReason& notice) {
        result.Notice +=
            (result.Notice.empty() ? "" : "\n") + InTheWindowsLanguage(notice, japanese);
    };
    if (!probe.Mounts().empty()) {
        addNotice(sorvex::MountedNotice());
    }
    result.Backup = probe.BackupOfOwnFirmware();
    if (!result.Backup.empty()) {
        addNotice(sorvex::RestoreNotice());
    }
    return result;
}

// Each chosen file read and judged as the console does, and said in the window's language.
CheckedSystem CheckSystem(const std::string& installerPath, const sorvex::SystemChoice& choice,
                          bool japanese) {
    sorvex::ChosenSystem chosen =
        sorvex::ChooseSystem(choice, sorvex::CarriedInstallPayloads(installerPath, japanese),
                             [] { ui::Application->ProcessMessages(); });
    CheckedSystem checked{.Choice = choice};
    for (const auto& [check, role, text] :
         {std::tuple{&chosen.Kernel, sorvex::ChosenFileRole::Kernel, &checked.KernelText},
          std::tuple{&chosen.RootImage, sorvex::ChosenFileRole::RootImage,
                     &checked.RootImageText}}) {
        if (!*check) {
            continue;
        }
        // From here on only the texts read the path: the payloads keep the file's own.
        (*check)->Path = PathForTheWindow((*check)->Path);
        if ((*check)->Problem != sorvex::ChosenProblem::None) {
            *text = InTheWindowsLanguage(sorvex::ChosenRefusal(**check, role), japanese);
            checked.Refusal +=
                (checked.Refusal.empty() ? "" : "\n") +
                InTheWindowsLanguage(
                    sorvex::ChosenRefusal(**check, role, sorvex::RefusalLength::Brief), japanese);
            continue;
        }
        *text = InTheWindowsLanguage(sorvex::ChosenSummary(**check, role), japanese);
        if (const auto warning = sorvex::ChosenWarning(**check, role)) {
            *text += "\n" + InTheWindowsLanguage(*warning, japanese);
        }
    }
    if (checked.Refusal.empty()) {
        checked.Payloads =
            std::make_shared<const sorvex::InstallPayloads>(std::move(chosen.Payloads));
    }
    return checked;
}

// The install, or the restore from the backup.
void RunSequence(TForm1& form, const std::string& installerPath, sorvex::Operation operation,
                 const std::string& backup = "") {
    const bool japanese = JapaneseUi == 1;
    const bool restore = operation == sorvex::Operation::Restore;
    if (restore) {
        sorvex::RemoveWorkFiles(ProcessWorkFiles);
    }
    // The system the user chose, held as it was checked; nothing: the carried one.
    const std::shared_ptr<const sorvex::InstallPayloads>& chosen = form.System().Payloads;
    sorvex::InstallSession session(
        {installerPath, japanese, true,
         chosen ? std::optional<sorvex::InstallPayloads>(*chosen) : std::nullopt});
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

    const sorvex::InstallCallbacks callbacks{
        .ProcessMessages = [] { ui::Application->ProcessMessages(); },
        .Progress = {},
        .WholeProgress = [&form](std::int64_t moved,
                                 std::int64_t toMove) { form.ShowProgress(moved, toMove); },
        .StopRequested = [&form] { return form.StopRequested(); },
        .FirstWriteBegins = [&form] { form.ShowWritingBegun(); },
    };
    const sorvex::InstallResult result =
        restore ? session.Restore(callbacks, backup)
                : session.Run(callbacks, std::exchange(ProcessWorkFiles, {}));
    // Where the backup is, whatever the outcome, once there is one; a restore's success needs no
    // such line.
    const std::string kept =
        result.BackupPath.empty() || (restore && result.Succeeded)
            ? ""
            : "\n" + InTheWindowsLanguage(sorvex::BackupKept(result.BackupPath), japanese);
    if (result.Succeeded) {
        const std::string after =
            InTheWindowsLanguage(sorvex::AfterInstall(result.Release), japanese);
        form.ShowDone((after.empty() ? "" : "\n" + after) + kept);
    } else if (result.Failure.Cause != sorvex::FailureCause::Stopped) {
        // Once the player was written, the backup that was kept, or was being put back, puts it
        // back from this window: after a restore cut short, the same restore again.
        const bool offer = result.Failure.PlayerWritten && !result.BackupPath.empty();
        const std::string restoreLine =
            offer ? "\n" + InTheWindowsLanguage(sorvex::RestoreNotice(), japanese) : "";
        form.ShowFailure(
            InTheWindowsLanguage(sorvex::ReasonFor(result.Failure, operation), japanese) + kept +
            restoreLine);
        if (offer) {
            form.OfferRestore(result.BackupPath);
        }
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

// The watch lives as long as the application's handler that holds it.
void WatchDrives(ui::TApplication& application, std::function<void()> onChange) {
    auto watch = std::make_shared<sorvex::platform::DriveWatch>();
    application.WatchHandle(watch->WakeHandle(), [watch, onChange = std::move(onChange)] {
        watch->Clear();
        onChange();
    });
}

} // namespace

WindowServices InstallerServices(std::string installerPath, sorvex::SystemChoice given) {
    return {
        .SystemLanguageIsJapanese = sorvex::platform::SystemLanguageIsJapanese,
        .FindPlayer = SearchForPlayer,
        .NameWorkFiles = [] { sorvex::NameWorkFiles(ProcessWorkFiles); },
        .RemoveWorkFiles = [] { sorvex::RemoveWorkFiles(ProcessWorkFiles); },
        .InstallSequence =
            [installerPath](TForm1& form) {
                RunSequence(form, installerPath, sorvex::Operation::Install);
            },
        .RestoreSequence =
            [installerPath](TForm1& form, const std::string& backup) {
                RunSequence(form, installerPath, sorvex::Operation::Restore, backup);
            },
        .CheckSystem =
            [installerPath](const sorvex::SystemChoice& choice, bool japanese) {
                return CheckSystem(installerPath, choice, japanese);
            },
        .GivenSystem = std::move(given),
        .WatchDrives = WatchDrives,
        .CatchInterrupts = CatchInterrupts,
    };
}
