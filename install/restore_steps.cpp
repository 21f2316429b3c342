// The restore: the same session, hold and writes as an install, with the backup's bytes. The
// backup is chosen and checked against the player as it is now before anything is written; the
// player's own system now is the one it starts, or the one inside this installer's firmware.
#include "disk/disk_map.h"
#include "disk/firmware_format.h"
#include "install/backup_match.h"
#include "install/install_session.h"
#include "install/started_area.h"
#include "layout/installed_firmware.h"
#include "payload/catalogue/payload_store.h"
#include "platform/backup_directory.h"
#include "platform/file.h"

#include <algorithm>

namespace sorvex {

InstallResult InstallSession::Restore(InstallCallbacks callbacks, std::string backupPath) {
    callbacks_ = std::move(callbacks);
    backupPath_ = std::move(backupPath);
    const bool checked =
        Step(InstallStep::HoldPlayer, [this] { return Hold(); }) &&
        Step(InstallStep::ChooseBackup, [this] { return ChooseBackup(); }) &&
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

bool InstallSession::ChooseBackup() {
    OwnSystemProblem started = OwnSystemProblem::None;
    if (const TransferResult failure =
            ReadStartedArea(player_, firmwareArea_, started_, started, Hook())) {
        return Fail(PlayerFailure(*failure, false));
    }
    // A player that starts nothing whole is restored all the same: that is what a backup is for.
    const bool startsWhole = started == OwnSystemProblem::None;
    PlayerNow player{drive_.Length, drive_.SectorZero, started_.entry};
    if (startsWhole) {
        if (const std::optional<OwnSystem> inside =
                SystemInsideOurFirmware(firmwareArea_, started_, DecodedLoader())) {
            player.OwnSystem = inside->entry;
        }
    }
    const auto mismatch = [&](const BackupIdentity& identity) {
        std::optional<std::string> why = BackupMismatch(identity, player);
        if (!startsWhole && why && identity.DiskLength == player.DiskLength &&
            why->find("own system") != std::string::npos) {
            why.reset();
        }
        return why;
    };
    if (backupPath_.empty()) {
        const std::string directory = platform::BackupDirectory();
        std::vector<KeptBackup> kept = KeptBackups(directory);
        // The player's original firmware before a later install's backup of this installer's own.
        std::stable_partition(kept.begin(), kept.end(), [](const KeptBackup& backup) {
            return !backup.Identity.CarriedOurFirmware;
        });
        const auto found = std::find_if(kept.begin(), kept.end(), [&](const KeptBackup& backup) {
            return !mismatch(backup.Identity);
        });
        if (found == kept.end()) {
            return Fail(FailureOf(FailureCause::NoBackup, directory));
        }
        backupPath_ = found->Path;
    }
    const BackupProblem problem = ReadBackup(backupPath_, backup_);
    if (problem != BackupProblem::None) {
        return Fail(FailureOf(FailureCause::BackupUnusable, backupPath_,
                              std::string(BackupProblemText(problem))));
    }
    if (const std::optional<std::string> why = mismatch(backup_.Identity)) {
        return Fail(FailureOf(FailureCause::BackupUnusable, backupPath_, *why));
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
        if (!backup.Identity.CarriedOurFirmware && !BackupMismatch(backup.Identity, player)) {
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
