// Finding the player among the machine's physical drives.
#pragma once

#include "player/player_drive.h"

#include <string>
#include <vector>

namespace sorvex {

inline constexpr int DriveNumberCount = 27;

// Looks at drives 0 to 26 in turn, stopping at the first number that does not exist, for "iPod"
// at byte 71 of the first sector. A disk that holds the running system is never taken for a
// player, whatever its first sector says. Returns the first matching drive number, with its path,
// identity, length and first sector in the record, or -1. Opens each drive shared, only for reading
// and without waiting for it; writes nothing.
int FindPlayer(PlayerDrive& drive);

// The same, also telling whether some drive was refused for lack of rights, so that a player may
// have been missed.
int FindPlayer(PlayerDrive& drive, bool& drivesRefused);

// What a search saw besides the players, so that finding none can be told apart from finding
// one that cannot be used.
struct PlayerSearchNotes {
    // Some drive was refused for lack of rights: a player may have been missed.
    bool DrivesRefused = false;
    // polkit did not let udisks2 open a drive for this user; the search ended there, as every
    // further drive would ask the user again.
    bool NotAuthorized = false;
    // The paths of players that a Mac formatted (an Apple partition map in place of the table).
    std::vector<std::string> MacFormatted;
};

// The same, with all the search saw of the drives it passed over.
int FindPlayer(PlayerDrive& drive, PlayerSearchNotes& notes);

// Every player attached, in drive order, so that an install never picks one of several by itself.
std::vector<PlayerDrive> FindPlayers(PlayerSearchNotes& notes);

} // namespace sorvex
