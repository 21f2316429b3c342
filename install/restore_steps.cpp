// The restore: the same session, hold and writes as an install, with the backup's bytes. The
// backup file comes from outside: it is read whole and checked before the player is held, so that
// nothing it is (a FIFO, a folder, a file of any size) can keep the player held while it waits or
// reads. Once the player is held, the backup is checked against it as it is now and everything the
// restore would write is held to the rules an install's writes are, before anything is written;
// the player's own system now is the one it starts, or the one inside this installer's firmware.
#include "disk/disk_map.h"
#include "disk/firmware_format.h"
#include "install/backup_match.h"
#include "install/install_session.h"
#include "install/started_area.h"
#include "layout/installed_firmware.h"
#include "layout/restore_writes_check.h"
#include "payload/catalogue/payload_store.h"
#include "platform/backup_directory.h"
#include "platform/file.h"

#include <algorithm>

namespace sorvex {

namespace {

// The player as a restore sees it.
struct PlayerAsItIs {
    PlayerNow Now;
    // A player that starts nothing whole is restored all the same, whichever own system its
    // backup holds: that is what a backup is for.
    bool StartsWhole = false;
};

// What the player starts, read through `player` into area and started, which the restore's order
// is planned from.
TransferResult LookAtPlayer(platform::File& player, const PlayerDrive& drive,
                            std::vector<std::uint8_t>& area, OwnSystem& started,
                            PlayerAsItIs& found, const ProcessMessagesHook& hook) {
    OwnSystemProblem problem = OwnSystemProblem::None;
    if (TransferResult failure = ReadStartedArea(player, area, started, problem, hook)) {
        return failure;
    }
    found.StartsWhole = problem == OwnSystemProblem::None;
    found.Now = {drive.Length, drive.SectorZero, started.entry};
    if (found.StartsWhole) {
        if (const std::optional<OwnSystem> inside =
                SystemInsideOurFirmware(area, started, DecodedLoader())) {
            found.Now.OwnSystem = inside->entry;
        }
    }
    return std::nullopt;
}

BackupMismatch RestoreMismatch(const BackupIdentity& backup, const PlayerAsItIs& player) {
    const BackupMismatch mismatch = MatchBackup(backup, player.Now);
    return !player.StartsWhole && mismatch == BackupMismatch::OtherOwnSystem ? BackupMismatch::None
                                                                             : mismatch;
}

} // namespace

InstallResult InstallSession::Restore(InstallCallbacks callbacks, std::string backupPath) {
    callbacks_ = std::move(callbacks);
    backupPath_ = std::move(backupPath);
    const bool checked =
        Step(InstallStep::ChooseBackup, [this] { return ChooseBackup(); }) &&
        Step(InstallStep::HoldPlayer, [this] { return Hold(); }) &&
        Step(InstallStep::CheckRestoreWrites, [this] { return CheckRestoreWrites(); }) &&
        Step(InstallStep::PlanRestoreOrder, [this] { return PlanRestoreOrder(); }) &&
        !StopBefore(InstallStep::RestoreTable);
    const bool completed = checked && RestoreAll();
    InstallResult result{completed, failure_.value_or(InstallFailure{}), backupPath_, {}};
    if (completed) {
        result.Release =
            ReleasePlayer(std::move(player_), backup_.Identity.SectorZero, request_.Eject);
    }
    player_ = platform::File();
    volumes_ = platform::HeldVolumes();
    return result;
}

// Which kept backup is this player's depends on what the player starts now, read here shared
// with the system; CheckRestoreWrites reads it again once it is held.
bool InstallSession::ChooseBackup() {
    const BackupReadProgress progress = [this](std::int64_t done, std::int64_t inAll) {
        Report(done, inAll);
        if (callbacks_.ProcessMessages) {
            callbacks_.ProcessMessages();
        }
        return !callbacks_.StopRequested || !callbacks_.StopRequested();
    };
    if (backupPath_.empty()) {
        const std::string directory = platform::BackupDirectory();
        KeptBackupList kept = ListKeptBackups(directory, progress);
        if (kept.Stopped) {
            return Fail(FailureOf(FailureCause::Stopped));
        }
        if (kept.Folder.Problem != BackupFolderProblem::None) {
            return Fail(
                FailureOf(FailureCause::NoBackup, directory, BackupFolderText(kept.Folder)));
        }
        platform::OpenResult opened = platform::OpenForSharedRead(drive_.Path);
        if (opened.error != platform::OpenError::None) {
            return Fail(
                PlayerFailure({TransferSide::Player, TransferAction::Open, opened.error}, false));
        }
        std::vector<std::uint8_t> area;
        OwnSystem started{};
        PlayerAsItIs player;
        if (const TransferResult failure =
                LookAtPlayer(opened.file, drive_, area, started, player, Hook())) {
            return Fail(PlayerFailure(*failure, false));
        }
        // The player's original firmware before a later install's backup of this installer's own.
        std::stable_partition(
            kept.Backups.begin(), kept.Backups.end(),
            [](const KeptBackup& backup) { return !backup.Identity.CarriedOurFirmware; });
        const auto found =
            std::find_if(kept.Backups.begin(), kept.Backups.end(), [&](const KeptBackup& backup) {
                return RestoreMismatch(backup.Identity, player) == BackupMismatch::None;
            });
        if (found == kept.Backups.end()) {
            return Fail(FailureOf(FailureCause::NoBackup, directory));
        }
        backupPath_ = found->Path;
    }
    const BackupProblem problem = ReadBackup(backupPath_, backup_, progress);
    if (problem == BackupProblem::Stopped) {
        return Fail(FailureOf(FailureCause::Stopped));
    }
    if (problem != BackupProblem::None) {
        return Fail(FailureOf(FailureCause::BackupUnusable, backupPath_,
                              std::string(BackupProblemText(problem))));
    }
    return true;
}

// The backup's sector 0 and firmware area are held to what an install's writes are held to; a
// file made by hand with a valid hash is refused here, with the rule it breaks.
bool InstallSession::CheckRestoreWrites() {
    PlayerAsItIs player;
    if (const TransferResult failure =
            LookAtPlayer(player_, drive_, firmwareArea_, started_, player, Hook())) {
        return Fail(PlayerFailure(*failure, false));
    }
    const BackupIdentity& identity = backup_.Identity;
    if (const BackupMismatch mismatch = RestoreMismatch(identity, player);
        mismatch != BackupMismatch::None) {
        return Fail(FailureOf(FailureCause::BackupUnusable, backupPath_,
                              BackupMismatchText(mismatch, identity, player.Now)));
    }
    const RestoreWritesCheck check = sorvex::CheckRestoreWrites(
        identity.SectorZero, backup_.Area, identity.OwnSystem, drive_.SectorZero, drive_.Length);
    if (check.Problem != RestoreWritesProblem::None) {
        return Fail(
            FailureOf(FailureCause::BackupUnusable, backupPath_,
                      RestoreWritesProblemText(check, identity.SectorZero, drive_.SectorZero)));
    }
    return true;
}

std::string InstallSession::BackupOfOwnFirmware() const {
    platform::OpenResult opened = platform::OpenForSharedRead(drive_.Path);
    std::vector<std::uint8_t> area;
    OwnSystem started{};
    OwnSystemProblem problem = OwnSystemProblem::None;
    if (opened.error != platform::OpenError::None ||
        ReadStartedArea(opened.file, area, started, problem, {}) ||
        problem != OwnSystemProblem::None) {
        return "";
    }
    const std::optional<OwnSystem> inside = SystemInsideOurFirmware(area, started, DecodedLoader());
    if (!inside) {
        return "";
    }
    const PlayerNow player{drive_.Length, drive_.SectorZero, inside->entry};
    for (const KeptBackup& backup : KeptBackups(platform::BackupDirectory())) {
        if (!backup.Identity.CarriedOurFirmware &&
            MatchBackup(backup.Identity, player) == BackupMismatch::None) {
            return backup.Path;
        }
    }
    return "";
}

bool InstallSession::PlanRestoreOrder() {
    std::optional<OwnSystem> started;
    if (sorvex::CheckOwnSystem(firmwareArea_, started_) == OwnSystemProblem::None) {
        started = started_;
    }
    const RestoreOrderProblem problem = PlanRestoreWrites(
        drive_.SectorZero, started, backup_.Identity.SectorZero, backup_.Area, restore_);
    if (problem == RestoreOrderProblem::BackupSystemNotWhole) {
        return Fail(FailureOf(FailureCause::BackupUnusable, backupPath_,
                              "the firmware it holds does not start a whole system"));
    }
    if (problem != RestoreOrderProblem::None) {
        return Fail(FailureOf(FailureCause::PlayerDoesNotFit, drive_.Path,
                              "its firmware partition has no room for a copy of the backup's own "
                              "system beside the firmware it starts now"));
    }
    return true;
}

bool InstallSession::RestoreStretch(const DiskStretch& stretch) {
    const std::span<const std::uint8_t> bytes =
        std::span<const std::uint8_t>(backup_.Area)
            .subspan(static_cast<std::size_t>(stretch.Begin - FirmwareOffset),
                     static_cast<std::size_t>(stretch.End - stretch.Begin));
    return WriteAndReadBack(stretch.Begin, bytes, TransferBlockSize);
}

bool InstallSession::RestoreAll() {
    if (callbacks_.FirstWriteBegins) {
        callbacks_.FirstWriteBegins();
    }
    written_ = true;
    const auto table = [this] {
        return Step(InstallStep::RestoreTable, [this] {
            return WriteAndReadBack(0, backup_.Identity.SectorZero, SectorSize);
        });
    };
    Sector ownBootTable{};
    std::copy_n(backup_.Area.begin() + static_cast<std::ptrdiff_t>(BootTableOffset), SectorSize,
                ownBootTable.begin());
    return (!restore_.SectorZeroFirst || table()) &&
           Step(InstallStep::StageOwnSystem,
                [this] {
                    return WriteAndReadBack(restore_.StagingPosition, restore_.StagedSystem,
                                            TransferBlockSize);
                }) &&
           Step(InstallStep::StartStagedSystem,
                [this] { return SwitchBootTable(restore_.StagedBootTable); }) &&
           Step(InstallStep::RestoreFirmwareArea,
                [this] {
                    return std::all_of(restore_.AroundTheCopy.begin(), restore_.AroundTheCopy.end(),
                                       [this](const DiskStretch& s) { return RestoreStretch(s); });
                }) &&
           Step(InstallStep::StartOwnFirmware, [&] { return SwitchBootTable(ownBootTable); }) &&
           Step(InstallStep::RestoreCopyPlace,
                [this] { return RestoreStretch(restore_.CopyPlace); }) &&
           (restore_.SectorZeroFirst || table()) && Step(InstallStep::CheckRestored, [this] {
               bool sectorZeroHolds = false;
               bool areaHolds = false;
               TransferResult failure = PlayerHolds(player_, 0, backup_.Identity.SectorZero,
                                                    SectorSize, sectorZeroHolds);
               if (!failure) {
                   failure = PlayerHolds(player_, FirmwareOffset, backup_.Area, TransferBlockSize,
                                         areaHolds);
               }
               if (failure) {
                   return Fail(PlayerFailure(*failure, false));
               }
               return sectorZeroHolds && areaHolds
                          ? true
                          : Fail(FailureOf(FailureCause::ReadBackDiffers, drive_.Path));
           });
}

} // namespace sorvex
