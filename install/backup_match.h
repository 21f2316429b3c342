// Which kept backups belong to a player: the same disk, the music partition where it was, and
// the same own system, wherever its firmware now keeps it.
#pragma once

#include "disk/firmware_format.h"
#include "disk/sector.h"
#include "install/player_backup.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sorvex {

// The player as it is now: its disk's length, its sector 0, and the entry of its own system (in
// boot-table entry 0, or image 0 inside this installer's firmware).
struct PlayerNow {
    std::int64_t DiskLength = 0;
    Sector SectorZero{};
    ImageEntry OwnSystem{};
};

// Why the backup is not of this player, in one English line; nothing when it is.
std::optional<std::string> BackupMismatch(const BackupIdentity& backup, const PlayerNow& player);

// The backup files in the directory, newest first by the date they record; unreadable or damaged
// files are left out.
struct KeptBackup {
    std::string Path;
    BackupIdentity Identity;
};
std::vector<KeptBackup> KeptBackups(const std::string& directory);

} // namespace sorvex
