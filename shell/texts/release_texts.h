// What the user is told of the player around the install itself: a music partition that the
// desktop has mounted, a backup that can put the player back, and, after a completed install,
// whether the player may be unplugged. Each is an extra line beside the window's own texts, in
// English and in Japanese (Shift-JIS bytes).
#pragma once

#include "install/player_release.h"
#include "shell/texts/install_reasons.h"

#include <string>

namespace sorvex {

// Shown under the start prompt while the player's partitions are mounted.
InstallReason MountedNotice();

// Shown under the start prompt when the window offers to restore the player's backup.
InstallReason RestoreNotice();

// The lines that follow the completion text; empty for a disk image, where there is nothing to
// unplug.
InstallReason AfterInstall(const PlayerRelease& release);

// Where the backup of what the install changes is kept: its directory, as a file name with its
// date would not fit the window's width (the console names the file); after the install, and
// after a failure.
InstallReason BackupKept(const std::string& backupPath);

} // namespace sorvex
