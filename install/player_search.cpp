// Only a player that starts this installer's firmware has an original firmware to go back to; one
// that starts its own has nothing for "Restore" to do.
#include "install/player_search.h"

#include "install/backup_match.h"
#include "install/player_mounts.h"
#include "install/started_area.h"
#include "layout/installed_firmware.h"
#include "payload/catalogue/payload_store.h"
#include "platform/backup_directory.h"
#include "platform/drive_use.h"
#include "platform/file.h"
#include "player/find_player.h"

#include <algorithm>

namespace sorvex {

std::optional<InstallFailure> PlayerInUse(const std::string& drivePath) {
    const platform::DriveUse use = platform::DriveInUse(drivePath);
    if (!use.InUse) {
        return std::nullopt;
    }
    return FailureOf(FailureCause::InUse, use.What, use.MountPoint);
}

std::optional<InstallFailure> FindOnePlayer(const std::string& drivePath, FoundPlayer& found) {
    PlayerSearchNotes notes;
    const std::vector<PlayerDrive> players = FindPlayers(notes);
    return TakeOnePlayer(players, notes, drivePath, found);
}

// The most specific cause wins: a Mac-formatted player is named even if other drives were refused,
// and only the first of several is. NotFound is left for when none of the notes explains the empty
// result.
InstallFailure NoPlayer(const PlayerSearchNotes& notes) {
    if (!notes.MacFormatted.empty()) {
        return FailureOf(FailureCause::MacFormatted, notes.MacFormatted.front());
    }
    if (notes.NotAuthorized) {
        return FailureOf(FailureCause::NotAuthorized);
    }
    return FailureOf(notes.DrivesRefused ? FailureCause::NoRights : FailureCause::NotFound);
}

std::optional<InstallFailure> TakeOnePlayer(const std::vector<PlayerDrive>& players,
                                            const PlayerSearchNotes& notes,
                                            const std::string& drivePath, FoundPlayer& found) {
    if (players.empty()) {
        return NoPlayer(notes);
    }
    // Several players are a failure only when no path picks one. Players at A and B give the
    // detail "A, B", from which the user can choose.
    if (drivePath.empty() && players.size() > 1) {
        std::string paths;
        for (const PlayerDrive& player : players) {
            paths += (paths.empty() ? "" : ", ") + player.Path;
        }
        return FailureOf(FailureCause::SeveralPlayers, paths);
    }
    // An empty path accepts the first player, which is also the only one, since several without a
    // path were turned away above. So a search that comes up empty below means that a path was
    // given and no player has it.
    const auto chosen = std::find_if(players.begin(), players.end(), [&](const PlayerDrive& p) {
        return drivePath.empty() || p.Path == drivePath;
    });
    if (chosen == players.end()) {
        return FailureOf(FailureCause::NotFound, drivePath);
    }
    // Filled in before the check for use, so a caller that gets the InUse failure still has the
    // drive.
    found.Drive = *chosen;
    found.Mounts = platform::DriveMounts(found.Drive.Path);
    // A mounted partition would itself count as use, so with mounts present the check is put off:
    // UnmountPlayer makes it once they are down. Success with found.Mounts not empty therefore
    // does not yet mean that the drive is free.
    return found.Mounts.empty() ? PlayerInUse(found.Drive.Path) : std::nullopt;
}

std::optional<InstallFailure> UnmountPlayer(FoundPlayer& found) {
    if (auto failure = UnmountAll(found.Mounts)) {
        return failure;
    }
    // Reached only when every mount is down; after a failure the list stays as it was found.
    found.Mounts.clear();
    return PlayerInUse(found.Drive.Path);
}

std::string BackupOfOwnFirmware(const PlayerDrive& drive) {
    platform::OpenResult opened = platform::OpenForSharedRead(drive.Path);
    std::vector<std::uint8_t> area;
    OwnSystem started{};
    OwnSystemProblem problem = OwnSystemProblem::None;
    // The order of the conditions matters: the file is read only if it opened, and problem is
    // looked at only after ReadStartedArea has set it. Whichever fails, the answer is an empty
    // path and not an error.
    if (opened.error != platform::OpenError::None ||
        ReadStartedArea(opened.file, area, started, problem, {}) ||
        problem != OwnSystemProblem::None) {
        return "";
    }
    const std::optional<OwnSystem> inside = SystemInsideOurFirmware(area, started, DecodedLoader());
    if (!inside) {
        return "";
    }
    // The entry is that of the system inside, not of what the player starts: a backup of the
    // original firmware records the player's own system as its entry 0.
    const PlayerNow player{drive.Length, drive.SectorZero, inside->entry};
    const std::optional<KeptBackup> original = OriginalBackup(
        KeptBackups(platform::BackupDirectoriesToRead()), [&](const KeptBackup& backup) {
            return MatchBackup(backup.Identity, player) == BackupMismatch::None;
        });
    return original ? original->Path : "";
}

} // namespace sorvex
