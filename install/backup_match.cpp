// An entry is compared whole but for devOffset: the tool moves an image's data and keeps every
// other field, its checksum included, as the data stay the same bytes. The folder is walked with
// the error-reporting calls throughout, so that a folder that cannot be listed is said, never
// thrown.
#include "install/backup_match.h"

#include "layout/restore_writes_check.h"
#include "platform/native_path.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace sorvex {

namespace {

// Decides whether a backup belongs to a player, and gathers the backups of one or more folders.
// ListKeptBackups splits a folder's files into usable and passed over, ListKeptBackupFolders joins
// those lists, and OriginalBackup picks from such a list, relying on its newest-first order.
// Matching compares identities already read and opens no file. A stop asked for through the
// progress passes up through both listing functions as Stopped.
bool SameSystem(ImageEntry a, ImageEntry b) {
    a.devOffset = b.devOffset;
    return a == b;
}

// By the date they record; the folder's own order is no order, so two backups of one second go
// by name.
void SortNewestFirst(std::vector<KeptBackup>& backups) {
    std::sort(backups.begin(), backups.end(), [](const KeptBackup& a, const KeptBackup& b) {
        return a.Identity.Date != b.Identity.Date ? a.Identity.Date > b.Identity.Date
                                                  : a.Path < b.Path;
    });
}

// Joined with the separator between two.
std::string Joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string joined;
    for (const std::string& part : parts) {
        // The separator is added only once there is text before it, so no parts give an empty
        // string and one part stands alone.
        joined += (joined.empty() ? "" : separator) + part;
    }
    return joined;
}

} // namespace

BackupMismatch MatchBackup(const BackupIdentity& backup, const PlayerNow& player) {
    // The first difference is the one reported. MatchBackupToRestore depends on this order:
    // OtherOwnSystem comes back only after the disk length and the music partition have both
    // matched.
    if (backup.DiskLength != player.DiskLength) {
        return BackupMismatch::OtherDiskLength;
    }
    if (!SameMusicPartition(backup.SectorZero, player.SectorZero)) {
        return BackupMismatch::MusicElsewhere;
    }
    if (!SameSystem(backup.OwnSystem, player.OwnSystem)) {
        return BackupMismatch::OtherOwnSystem;
    }
    return BackupMismatch::None;
}

BackupMismatch MatchBackupToRestore(const BackupIdentity& backup, const PlayerNow& player,
                                    bool startsWhole) {
    const BackupMismatch mismatch = MatchBackup(backup, player);
    // Only the own system's mismatch is waived. A backup with another disk length or music
    // partition is still refused for a player that starts nothing whole.
    return !startsWhole && mismatch == BackupMismatch::OtherOwnSystem ? BackupMismatch::None
                                                                      : mismatch;
}

std::string BackupMismatchText(BackupMismatch mismatch, const BackupIdentity& backup,
                               const PlayerNow& player) {
    switch (mismatch) {
    case BackupMismatch::OtherDiskLength:
        return "it is of another player (its disk is " + std::to_string(backup.DiskLength) +
               " bytes, this player's " + std::to_string(player.DiskLength) + ")";
    case BackupMismatch::MusicElsewhere:
        return "it is of another player (its music partition lies elsewhere)";
    case BackupMismatch::OtherOwnSystem:
        return "the player's own system is not the one the backup holds";
    case BackupMismatch::None:
        break;
    }
    return "";
}

KeptBackupList ListKeptBackups(const std::string& directory, const BackupReadProgress& progress) {
    namespace fs = std::filesystem;
    KeptBackupList list;
    list.Folder = LookAtBackupFolder(directory);
    if (list.Folder.Problem != BackupFolderProblem::None) {
        return list;
    }
    std::error_code error;
    fs::directory_iterator file(platform::NativePath(directory), error);
    // A failed construction or increment sets error and ends the loop just as the last file does,
    // so error is tested again after it. Backups read before a failure stay in the list.
    for (; !error && file != fs::directory_iterator(); file.increment(error)) {
        // The extension runs from the last dot, so "a.b.sorvex-backup" is taken, while a file
        // named just ".sorvex-backup" has no extension and is skipped.
        if (file->path().extension() != ".sorvex-backup") {
            continue;
        }
        const std::string path = platform::Utf8Path(file->path());
        BackupIdentity identity;
        const BackupProblem problem = ReadBackupIdentity(path, identity, progress);
        // A stop says nothing about the file, so it does not go into PassedOver. The return comes
        // before the sorting, which leaves the lists in the order of the walk.
        if (problem == BackupProblem::Stopped) {
            list.Stopped = true;
            return list;
        }
        if (problem == BackupProblem::None) {
            list.Backups.push_back({path, identity});
        } else {
            list.PassedOver.push_back({path, problem});
        }
    }
    if (error) {
        // The earlier look found a folder, yet listing it can still fail. Where is set equal to
        // Folder so that BackupFolderText names the folder once.
        list.Folder.Problem = BackupFolderProblem::Unreadable;
        list.Folder.Where = directory;
        list.Folder.Error = error == std::errc::permission_denied ? platform::OpenError::Denied
                                                                  : platform::OpenError::Other;
    }
    std::sort(list.PassedOver.begin(), list.PassedOver.end(),
              [](const PassedOverBackup& a, const PassedOverBackup& b) { return a.Path < b.Path; });
    SortNewestFirst(list.Backups);
    return list;
}

KeptBackupFolders ListKeptBackupFolders(const std::vector<std::string>& directories,
                                        const BackupReadProgress& progress) {
    KeptBackupFolders kept;
    for (const std::string& directory : directories) {
        // The reference is good for this pass only, since the next emplace_back may move the
        // lists. A stopped list stays in Folders, but its backups are not added to the joined
        // ones.
        KeptBackupList& list = kept.Folders.emplace_back(ListKeptBackups(directory, progress));
        if (list.Stopped) {
            kept.Stopped = true;
            return kept;
        }
        kept.Backups.insert(kept.Backups.end(), list.Backups.begin(), list.Backups.end());
    }
    // Each list is sorted by itself, but they were appended folder by folder, so the whole needs
    // sorting again.
    SortNewestFirst(kept.Backups);
    return kept;
}

std::vector<KeptBackup> KeptBackups(const std::vector<std::string>& directories) {
    // The reasons why folders could not be listed are dropped here; UnlistedFoldersText needs the
    // full result.
    return ListKeptBackupFolders(directories).Backups;
}

std::string FolderNames(const std::vector<std::string>& directories) {
    return Joined(directories, ", ");
}

std::string UnlistedFoldersText(const KeptBackupFolders& kept) {
    std::vector<std::string> texts;
    for (const KeptBackupList& list : kept.Folders) {
        // Missing counts as a problem too, so a folder that was not made yet is named in the text.
        if (list.Folder.Problem != BackupFolderProblem::None) {
            texts.push_back(BackupFolderText(list.Folder));
        }
    }
    return Joined(texts, "; ");
}

std::optional<KeptBackup>
OriginalBackup(const std::vector<KeptBackup>& kept,
               const std::function<bool(const KeptBackup&)>& ofThePlayer) {
    const auto original = std::find_if(kept.begin(), kept.end(), [&](const KeptBackup& backup) {
        // The search ends at the first match, which is the newest only while kept is sorted that
        // way.
        return !backup.Identity.CarriedOurFirmware && ofThePlayer(backup);
    });
    return original == kept.end() ? std::nullopt : std::optional<KeptBackup>(*original);
}

} // namespace sorvex
