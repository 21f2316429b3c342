// The installer's services. The work files are the process's own, named once a player has been
// found at window creation and removed by the sequence, by Cancel or by closing the window.
#include "shell/installer_services.h"

#include "player/find_player.h"
#include "shell/Unit1.h"
#include "shell/install_sequence.h"
#include "shell/process_state.h"
#include "shell/system_language.h"
#include "shell/texts.h"
#include "work/work_files.h"

namespace {

sorvex::WorkFiles ProcessWorkFiles;

PlayerSearchResult SearchForPlayer() {
    sorvex::PlayerDrive drive;
    PlayerSearchResult result;
    result.Drive = sorvex::FindPlayer(drive, result.DrivesRefused);
    return result;
}

// Completion runs with no message served in between, so the finished window is never seen with
// its text hidden or the timer still ticking.
void ShowDone(TForm1& form, const WindowTexts& texts) {
    form.Label1->Caption = texts.Done;
    form.Button1->Caption = texts.FinishButton;
    form.Button2->Enabled = false;
    form.Button1->Enabled = true;
    form.Label1->Visible = true;
    form.Timer1->Enabled = false;
    InstallDone = 1;
}

// The work files are already gone; Next stays disabled as the player may be half written, and
// Cancel closes the window.
void ShowFailure(TForm1& form, const sorvex::InstallResult& result) {
    ui::ShowMessage(FailureText);
    form.Label1->Caption = JapaneseUi == 1 ? result.ReasonJapanese : result.ReasonEnglish;
    form.Label1->Visible = true;
    form.Timer1->Enabled = false;
    form.Button2->Enabled = true;
}

void RunSequence(TForm1& form, const std::string& installerPath) {
    const WindowTexts& texts = TextsFor(JapaneseUi == 1);
    form.Button1->Enabled = false;
    const PlayerSearchResult search = SearchForPlayer();
    if (search.Drive == -1) {
        form.Label1->Caption = NotFoundText(texts, search.DrivesRefused);
        return;
    }
    form.Timer1->Enabled = true;
    form.Label1->Caption = texts.Installing;

    const sorvex::InstallCallbacks callbacks{
        .ProcessMessages = [] { ui::Application->ProcessMessages(); },
        .Progress = {},
        .StopRequested = [&form] { return form.StopRequested(); },
        .FirstWriteBegins = [&form] { form.Button2->Enabled = false; },
    };
    const sorvex::InstallResult result =
        sorvex::RunInstallSequence({installerPath, JapaneseUi == 1}, ProcessWorkFiles, callbacks);
    if (result.Succeeded) {
        ShowDone(form, texts);
    } else if (!result.Stopped) {
        ShowFailure(form, result);
    }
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
    };
}
