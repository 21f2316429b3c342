// What the window needs from the rest of the installer. Start-up fills these in with the real
// operations; tests give their own.
#pragma once

#include <functional>

class TForm1;

struct PlayerSearchResult {
    // The player's drive number, or -1 when no player was found.
    int Drive = -1;
    // Some drive could not be opened for lack of rights, so a player may have been missed.
    bool DrivesRefused = false;
};

struct WindowServices {
    // The system's default language is Japanese.
    std::function<bool()> SystemLanguageIsJapanese;
    // Player detection with a record of its own, which is dropped afterwards.
    std::function<PlayerSearchResult()> FindPlayer;
    std::function<void()> NameWorkFiles;
    std::function<void()> RemoveWorkFiles;
    // The install sequence, run by Button1's click on the window while the install is not done.
    std::function<void(TForm1& form)> InstallSequence;
};
