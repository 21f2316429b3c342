// The restore: the same hold and writes as an install, with the backup's bytes. The backup file
// comes from outside: it is read whole and checked before the player is held, so that nothing it is
// (a FIFO, a folder, a file of any size) can keep the player held while it waits or reads. Once the
// player is held, the backup is checked against it as it is now and everything the restore would
// write is held to the rules an install's writes are, before anything is written; the player's own
// system now is the one it starts, or the one inside this installer's firmware.
#include "install/restore_run.h"

#include "disk/disk_map.h"
#include "disk/firmware_format.h"
#include "install/backup_match.h"
#include "install/held_player.h"
#include "install/player_backup.h"
#include "install/started_area.h"
#include "layout/installed_firmware.h"
#include "layout/restore_writes.h"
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
    return MatchBackupToRestore(backup, player.Now, player.StartsWhole);
}

class RestoreRun {
  public:
    RestoreRun(const PlayerDrive& drive, InstallCallbacks callbacks, std::string backupPath)
        : held_(drive, std::move(callbacks)), backupPath_(std::move(backupPath)) {}

    InstallResult Run(bool eject);

  private:
    bool ChooseBackup();
    bool CheckRestoreWrites();
    bool PlanRestoreOrder();
    bool RestoreAll();
    // The backup's bytes of one stretch of the disk, written and read back.
    bool RestoreStretch(const DiskStretch& stretch);

    HeldPlayer held_;
    // What held_ holds, by the names the steps use.
    const PlayerDrive& drive_ = held_.Drive();
    platform::File& player_ = held_.Handle();
    std::string backupPath_;
    // The backup put back.
    PlayerBackup backup_;
    RestoreWrites restore_;
    // What the player starts now, which the restore's order is planned from.
    std::vector<std::uint8_t> firmwareArea_;
    OwnSystem started_{};
};

InstallResult RestoreRun::Run(bool eject) {
    const bool checked =
        held_.Step(InstallStep::ChooseBackup, [this] { return ChooseBackup(); }) &&
        held_.Step(InstallStep::HoldPlayer, [this] { return held_.Hold(); }) &&
        held_.Step(InstallStep::CheckRestoreWrites, [this] { return CheckRestoreWrites(); }) &&
        held_.Step(InstallStep::PlanRestoreOrder, [this] { return PlanRestoreOrder(); }) &&
        !held_.StopBefore(InstallStep::RestoreTable);
    const bool completed = checked && RestoreAll();
    return held_.Finish(completed, backupPath_, backup_.Identity.SectorZero, eject);
}

// Which kept backup is this player's depends on what the player starts now, read here shared
// with the system; CheckRestoreWrites reads it again once it is held.
bool RestoreRun::ChooseBackup() {
    const BackupReadProgress progress = [this](std::int64_t done, std::int64_t inAll) {
        held_.Report(done, inAll);
        if (held_.Callbacks().ProcessMessages) {
            held_.Callbacks().ProcessMessages();
        }
        return !held_.Callbacks().StopRequested || !held_.Callbacks().StopRequested();
    };
    if (backupPath_.empty()) {
        const std::string directory = platform::BackupDirectory();
        KeptBackupList kept = ListKeptBackups(directory, progress);
        if (kept.Stopped) {
            return held_.Fail(FailureOf(FailureCause::Stopped));
        }
        if (kept.Folder.Problem != BackupFolderProblem::None) {
            return held_.Fail(
                FailureOf(FailureCause::NoBackup, directory, BackupFolderText(kept.Folder)));
        }
        platform::OpenResult opened = platform::OpenForSharedRead(drive_.Path);
        if (opened.error != platform::OpenError::None) {
            return held_.Fail(held_.PlayerFailure(
                {TransferSide::Player, TransferAction::Open, opened.error}, false));
        }
        std::vector<std::uint8_t> area;
        OwnSystem started{};
        PlayerAsItIs player;
        if (const TransferResult failure =
                LookAtPlayer(opened.file, drive_, area, started, player, held_.Hook())) {
            return held_.Fail(held_.PlayerFailure(*failure, false));
        }
        const auto ofThePlayer = [&](const KeptBackup& backup) {
            return RestoreMismatch(backup.Identity, player) == BackupMismatch::None;
        };
        // The player's original firmware before a later install's backup of this installer's own.
        const std::optional<KeptBackup> original = OriginalBackup(kept.Backups, ofThePlayer);
        const auto newest = std::find_if(kept.Backups.begin(), kept.Backups.end(), ofThePlayer);
        if (!original && newest == kept.Backups.end()) {
            return held_.Fail(FailureOf(FailureCause::NoBackup, directory));
        }
        backupPath_ = original ? original->Path : newest->Path;
    }
    const BackupProblem problem = ReadBackup(backupPath_, backup_, progress);
    if (problem == BackupProblem::Stopped) {
        return held_.Fail(FailureOf(FailureCause::Stopped));
    }
    if (problem != BackupProblem::None) {
        return held_.Fail(FailureOf(FailureCause::BackupUnusable, backupPath_,
                                    std::string(BackupProblemText(problem))));
    }
    return true;
}

// The backup's sector 0 and firmware area are held to what an install's writes are held to; a
// file made by hand with a valid hash is refused here, with the rule it breaks.
bool RestoreRun::CheckRestoreWrites() {
    PlayerAsItIs player;
    if (const TransferResult failure =
            LookAtPlayer(player_, drive_, firmwareArea_, started_, player, held_.Hook())) {
        return held_.Fail(held_.PlayerFailure(*failure, false));
    }
    const BackupIdentity& identity = backup_.Identity;
    if (const BackupMismatch mismatch = RestoreMismatch(identity, player);
        mismatch != BackupMismatch::None) {
        return held_.Fail(FailureOf(FailureCause::BackupUnusable, backupPath_,
                                    BackupMismatchText(mismatch, identity, player.Now)));
    }
    const RestoreWritesCheck check = sorvex::CheckRestoreWrites(
        identity.SectorZero, backup_.Area, identity.OwnSystem, drive_.SectorZero, drive_.Length);
    if (check.Problem != RestoreWritesProblem::None) {
        return held_.Fail(
            FailureOf(FailureCause::BackupUnusable, backupPath_,
                      RestoreWritesProblemText(check, identity.SectorZero, drive_.SectorZero)));
    }
    return true;
}

bool RestoreRun::PlanRestoreOrder() {
    std::optional<OwnSystem> started;
    if (sorvex::CheckOwnSystem(firmwareArea_, started_) == OwnSystemProblem::None) {
        started = started_;
    }
    const RestoreOrderProblem problem = PlanRestoreWrites(
        drive_.SectorZero, started, backup_.Identity.SectorZero, backup_.Area, restore_);
    if (problem == RestoreOrderProblem::BackupSystemNotWhole) {
        return held_.Fail(FailureOf(FailureCause::BackupUnusable, backupPath_,
                                    "the firmware it holds does not start a whole system"));
    }
    if (problem != RestoreOrderProblem::None) {
        return held_.Fail(
            FailureOf(FailureCause::PlayerDoesNotFit, drive_.Path,
                      "its firmware partition has no room for a copy of the backup's own "
                      "system beside the firmware it starts now"));
    }
    return true;
}

bool RestoreRun::RestoreStretch(const DiskStretch& stretch) {
    const std::span<const std::uint8_t> bytes =
        std::span<const std::uint8_t>(backup_.Area)
            .subspan(static_cast<std::size_t>(stretch.Begin - FirmwareOffset),
                     static_cast<std::size_t>(stretch.End - stretch.Begin));
    return held_.WriteAndReadBack(stretch.Begin, bytes);
}

bool RestoreRun::RestoreAll() {
    held_.BeginWriting();
    const auto table = [this] {
        return held_.Step(InstallStep::RestoreTable, [this] {
            return held_.WriteAndReadBack(0, backup_.Identity.SectorZero);
        });
    };
    Sector ownBootTable{};
    std::copy_n(backup_.Area.begin() + static_cast<std::ptrdiff_t>(BootTableOffset), SectorSize,
                ownBootTable.begin());
    return (!restore_.SectorZeroFirst || table()) &&
           held_.Step(InstallStep::StageOwnSystem,
                      [this] {
                          return held_.WriteAndReadBack(restore_.StagingPosition,
                                                        restore_.StagedSystem);
                      }) &&
           held_.Step(InstallStep::StartStagedSystem,
                      [this] { return held_.SwitchBootTable(restore_.StagedBootTable); }) &&
           held_.Step(InstallStep::RestoreFirmwareArea,
                      [this] {
                          return std::all_of(
                              restore_.AroundTheCopy.begin(), restore_.AroundTheCopy.end(),
                              [this](const DiskStretch& s) { return RestoreStretch(s); });
                      }) &&
           held_.Step(InstallStep::StartOwnFirmware,
                      [&] { return held_.SwitchBootTable(ownBootTable); }) &&
           held_.Step(InstallStep::RestoreCopyPlace,
                      [this] { return RestoreStretch(restore_.CopyPlace); }) &&
           (restore_.SectorZeroFirst || table()) && held_.Step(InstallStep::CheckRestored, [this] {
               bool sectorZeroHolds = false;
               bool areaHolds = false;
               TransferResult failure = PlayerHolds(player_, 0, backup_.Identity.SectorZero,
                                                    SectorSize, sectorZeroHolds);
               if (!failure) {
                   failure = PlayerHolds(player_, FirmwareOffset, backup_.Area, TransferBlockSize,
                                         areaHolds);
               }
               if (failure) {
                   return held_.Fail(held_.PlayerFailure(*failure, false));
               }
               return sectorZeroHolds && areaHolds
                          ? true
                          : held_.Fail(FailureOf(FailureCause::ReadBackDiffers, drive_.Path));
           });
}

} // namespace

InstallResult RunRestore(const PlayerDrive& drive, InstallCallbacks callbacks,
                         std::string backupPath, bool eject) {
    RestoreRun run(drive, std::move(callbacks), std::move(backupPath));
    return run.Run(eject);
}

} // namespace sorvex
