// What the window needs from the rest of the installer. Start-up fills these in with the real
// operations; tests give their own.
#pragma once

#include "install/chosen_system.h"

#include <functional>
#include <memory>
#include <string>

class TForm1;
namespace ui {
class TApplication;
}

struct PlayerSearchResult {
    // A player was found (with several, the reason in Unavailable says to attach only one).
    bool Found = false;
    // Some drive could not be opened for lack of rights, so a player may have been missed.
    bool DrivesRefused = false;
    // Empty when the found player is free; otherwise why it cannot be installed onto now (another
    // program has it or one of its partitions in use), in the language of the window. With no
    // player found, why the one that was seen cannot be used (a Mac formatted it), if one was.
    std::string Unavailable{};
    // Empty unless the free player has partitions mounted (a desktop mounts the music partition
    // when it is plugged in), which Next unmounts: the line that says so, in the window's language.
    std::string Notice{};
    // Empty unless the free player carries this installer's firmware and a backup of its own is
    // kept: the backup that "Restore" puts back.
    std::string Backup{};
};

// A kernel and a root image that the user chose, as checked, and what the window says of them.
struct CheckedSystem {
    // Nothing chosen: the system the installer carries.
    sorvex::SystemChoice Choice{};
    // For each chosen file, in the window's language: its summary and SHA-256 (and the warning
    // where the user insisted on it), or why it cannot be used. Empty for a carried one.
    std::string KernelText{};
    std::string RootImageText{};
    // Why the chosen files cannot be installed, one line each; empty when they can.
    std::string Refusal{};
    // What the install writes, held as it was checked; nothing: the carried payloads.
    std::shared_ptr<const sorvex::InstallPayloads> Payloads{};
};

struct WindowServices {
    // The system's default language is Japanese.
    std::function<bool()> SystemLanguageIsJapanese;
    // Player detection with a record of its own, which is dropped afterwards; the flag says
    // whether the window speaks Japanese.
    std::function<PlayerSearchResult(bool japanese)> FindPlayer;
    std::function<void()> NameWorkFiles;
    std::function<void()> RemoveWorkFiles;
    // The install sequence, run by Button1's click on the window while the install is not done.
    std::function<void(TForm1& form)> InstallSequence;
    // The restore from the backup that detection offered, run by Button3's click.
    std::function<void(TForm1& form, const std::string& backup)> RestoreSequence;
    // Reads each chosen file whole and checks it, the window's messages served between blocks; the
    // flag says whether the window speaks Japanese.
    std::function<CheckedSystem(const sorvex::SystemChoice& choice, bool japanese)> CheckSystem;
    // The system chosen on the command line, checked when the window is created.
    sorvex::SystemChoice GivenSystem{};
    // From now on onChange runs from the application's message queue once for each settled change
    // of the machine's disks or of the drive directory (see platform/drive_watch.h); empty where
    // nothing is watched.
    std::function<void(ui::TApplication& application, std::function<void()> onChange)> WatchDrives;
    // Makes the process's interrupts (signals, the console's close) reach the window through the
    // application's message queue instead of ending the process; empty where nobody sends them.
    std::function<void(ui::TApplication& application)> CatchInterrupts;
};
