// Stands in for the rest of the installer behind the window: the language, detection and the work
// files, counting what the window asks of it.
#pragma once

#include "shell/window/Unit1.h"
#include "shell/window/process_state.h"

#include <functional>
#include <vector>

struct FakeInstaller {
    bool japanese = false;
    PlayerSearchResult search{
        .Found = true, .DrivesRefused = false, .Unavailable = "", .Notice = "", .Backup = ""};
    int searches = 0;
    int named = 0;
    int removed = 0;
    std::vector<TForm1*> sequenceRuns;
    // The backups that restores were asked to put back.
    std::vector<std::string> restoreRuns;
    // What the install (or restore) sequence does to the window, where a test gives it.
    std::function<void(TForm1& form)> sequence;
    // The system given on the command line, what checking a choice gives (where a test says), and
    // the choices checked.
    sorvex::SystemChoice givenSystem;
    std::function<CheckedSystem(const sorvex::SystemChoice&)> checkSystem;
    std::vector<sorvex::SystemChoice> checkedChoices;
    // What the window gave the drive watch to run on each change, standing in for the platform's
    // watch (whose own test is installer_window_qt_test's).
    std::function<void()> drivesChanged;

    WindowServices Services() {
        return {
            .SystemLanguageIsJapanese = [this] { return japanese; },
            .FindPlayer =
                [this](bool) {
                    ++searches;
                    return search;
                },
            .NameWorkFiles = [this] { ++named; },
            .RemoveWorkFiles = [this] { ++removed; },
            .InstallSequence =
                [this](TForm1& form) {
                    sequenceRuns.push_back(&form);
                    if (sequence) {
                        sequence(form);
                    }
                },
            .RestoreSequence =
                [this](TForm1& form, const std::string& backup) {
                    restoreRuns.push_back(backup);
                    if (sequence) {
                        sequence(form);
                    }
                },
            .CheckSystem =
                [this](const sorvex::SystemChoice& choice, bool) {
                    checkedChoices.push_back(choice);
                    return checkSystem ? checkSystem(choice) : CheckedSystem{.Choice = choice};
                },
            .GivenSystem = givenSystem,
            .WatchDrives = [this](ui::TApplication&,
                                  std::function<void()> onChange) { drivesChanged = onChange; },
            .CatchInterrupts = {},
        };
    }
};

// The window's process-wide state starts afresh for every test.
inline void ResetProcessState() {
    JapaneseUi = 0;
    InstallDone = 0;
    FailureText.clear();
}
