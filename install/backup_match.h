// Which kept backups belong to a player: the same disk, the music partition where it was, and
// the same own system, wherever its firmware now keeps it; which of them is the player's original;
// and the list of the backups kept in a backups' folder, or in every folder a run reads, with what
// was passed over and why a folder could not be listed.
#pragma once

#include "disk/firmware_format.h"
#include "disk/sector.h"
#include "install/backup_folder.h"
#include "install/player_backup.h"

#include <cstdint>
#include <functional>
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

// Why a backup is not of a player, in the order they are tried.
enum class BackupMismatch {
    None,
    OtherDiskLength, // the backup's disk is not as long as the player's
    MusicElsewhere,  // its music partition lies elsewhere
    OtherOwnSystem,  // the player's own system is not the one the backup holds
};

BackupMismatch MatchBackup(const BackupIdentity& backup, const PlayerNow& player);

// MatchBackup as a restore asks it: a player that starts nothing whole is restored all the same,
// whichever own system its backup holds, since that is what a backup is for.
BackupMismatch MatchBackupToRestore(const BackupIdentity& backup, const PlayerNow& player,
                                    bool startsWhole);

// One English line; empty for None.
std::string BackupMismatchText(BackupMismatch mismatch, const BackupIdentity& backup,
                               const PlayerNow& player);

struct KeptBackup {
    std::string Path;
    BackupIdentity Identity;
};

// A file named as a backup (".sorvex-backup") that is not a usable one.
struct PassedOverBackup {
    std::string Path;
    BackupProblem Problem = BackupProblem::None;
};

struct KeptBackupList {
    // Newest first by the date they record.
    std::vector<KeptBackup> Backups;
    // Folders, FIFOs, devices, links to nothing, files without a backup's header..., by path.
    std::vector<PassedOverBackup> PassedOver;
    // Why the folder could not be listed; None when it was.
    BackupFolderState Folder;
    // The progress asked to stop while a backup was read: the lists are incomplete.
    bool Stopped = false;
};

// Every file named as a backup in the directory, known by its header alone: a file whose header is
// not a backup's is passed over, and one whose header is listed may still be damaged further on,
// which the reading of the one that is used finds. Only a regular file is ever opened.
KeptBackupList ListKeptBackups(const std::string& directory,
                               const BackupReadProgress& progress = {});

// Every folder's list, in the order the folders are given (platform::BackupDirectoriesToRead: the
// run's own first), and their usable backups together.
struct KeptBackupFolders {
    // Each list's Folder names its folder.
    std::vector<KeptBackupList> Folders;
    // Newest first across the folders, so that a player's newest is its newest wherever it was
    // kept.
    std::vector<KeptBackup> Backups;
    // The progress asked to stop: the folders after the one it stopped in were not listed.
    bool Stopped = false;
};

KeptBackupFolders ListKeptBackupFolders(const std::vector<std::string>& directories,
                                        const BackupReadProgress& progress = {});

// The usable ones of ListKeptBackupFolders.
std::vector<KeptBackup> KeptBackups(const std::vector<std::string>& directories);

// The folders as the subject of a failure: "A, B".
std::string FolderNames(const std::vector<std::string>& directories);

// Why each folder that could not be listed was not (BackupFolderText, "; " between two); empty
// when every one was.
std::string UnlistedFoldersText(const KeptBackupFolders& kept);

// The original backup of a player: of the kept backups (newest first) that ofThePlayer takes, the
// newest of the player's own firmware, not of one this installer built; nothing when none is.
// ofThePlayer is asked of those alone.
std::optional<KeptBackup> OriginalBackup(const std::vector<KeptBackup>& kept,
                                         const std::function<bool(const KeptBackup&)>& ofThePlayer);

} // namespace sorvex
