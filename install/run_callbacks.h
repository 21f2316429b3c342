// What a front end hands a run of the install or the restore to hear from it as it goes, and what
// it gets back at the end.
#pragma once

#include "install/install_failure.h"
#include "install/install_step.h"
#include "install/player_release.h"

#include <cstdint>
#include <functional>
#include <string>

namespace sorvex {

struct InstallCallbacks {
    // Lets the front end handle what is pending (a window's messages); called after every block
    // copied and every poll of the tool.
    std::function<void()> ProcessMessages;
    // At the start of every step with bytes 0 of 0, and after every block of a transfer with the
    // bytes copied so far and in all.
    std::function<void(InstallStep step, std::int64_t bytesDone, std::int64_t bytesInAll)> Progress;
    // The whole run's progress, after every block it moves and whenever it learns more of what it
    // has to do: the bytes it has read and written so far (the player's area, the backup, the
    // writes and their read-backs) and all it expects to move in the end. What it expects starts
    // as the most a run can move and comes down as it learns what need not be written, so the
    // share of the two never goes back; it reaches the whole only with the last block.
    std::function<void(std::int64_t moved, std::int64_t toMove)> WholeProgress;
    // Asked at every step boundary before the first write, between two polls of the tool and
    // between two pieces of a backup file that a restore reads; true ends the install there with
    // the player untouched.
    std::function<bool()> StopRequested;
    // Called once, just before the first write to the player; from here on the install can no
    // longer be stopped.
    std::function<void()> FirstWriteBegins;
};

struct InstallResult {
    bool Succeeded = false;
    // Why it did not succeed; meaningful only then.
    InstallFailure Failure;
    // The kept backup of what the install changes; empty when none was made (a failure before).
    std::string BackupPath;
    // After a success: whether the system sees the new table, and whether the player was ejected.
    PlayerRelease Release;
};

} // namespace sorvex
