// The search for a player among the machine's disks, and what each found offers before anything is
// held: whether another program has it in use, the mounts the user may agree to take down, and
// the kept backup of its own firmware that a window's "Restore" puts back. Reads only.
#pragma once

#include "install/install_failure.h"
#include "platform/drive_mounts.h"
#include "player/find_player.h"
#include "player/player_drive.h"

#include <optional>
#include <string>
#include <vector>

namespace sorvex {

struct FoundPlayer {
    PlayerDrive Drive;
    // The player's partitions that the system has mounted.
    std::vector<platform::DriveMount> Mounts;
};

// Whether another program has the drive or one of its partitions open, mounted or locked: the
// InUse failure that says which and where, or nothing when the drive is free.
std::optional<InstallFailure> PlayerInUse(const std::string& drivePath);

// Finds the player and makes sure no other program has it or one of its partitions in use. With
// several players attached it takes the one at drivePath, and fails when none is given. `found`
// is set once the player is chosen. Partitions that the system has mounted are not a failure
// here: they are in found.Mounts, for the front end to offer to unmount.
std::optional<InstallFailure> FindOnePlayer(const std::string& drivePath, FoundPlayer& found);

// Why a search found no player to use: a player that a Mac formatted, else none at all, which
// may be for lack of rights where some drive was refused.
InstallFailure NoPlayer(const PlayerSearchNotes& notes);

// The same on the players a search already found, with what it saw of the other drives, so that a
// run that showed them its user looks at the disks once. With no player, a player that a Mac
// formatted is named as such.
std::optional<InstallFailure> TakeOnePlayer(const std::vector<PlayerDrive>& players,
                                            const PlayerSearchNotes& notes,
                                            const std::string& drivePath, FoundPlayer& found);

// Unmounts what was found mounted (the user agreed to it), then looks again for any other program
// that has the player in use; the failure names what stays mounted or held.
std::optional<InstallFailure> UnmountPlayer(FoundPlayer& found);

// When the player starts this installer's firmware, the newest kept backup of the player's own
// firmware that matches it; empty otherwise. Reads the player shared with the system.
std::string BackupOfOwnFirmware(const PlayerDrive& drive);

} // namespace sorvex
