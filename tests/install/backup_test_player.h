// A simulated player with its own backups' folder, and the installs and restores run on it as the
// console runs them; and backups made in the test from the player's own disk, to forge from. For
// the tests of backups and restores, each of which defines DELIVERED_INSTALLER.
#pragma once

#include "disk/disk_map.h"
#include "install/install_session.h"
#include "install/player_backup.h"
#include "layout/own_system_check.h"
#include "platform/write_fault.h"
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/player_test_disk.h"
#include "tests/install/backup_bytes.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>

namespace sorvex {

class BackupTestPlayer {
  public:
    explicit BackupTestPlayer(const fixtures::TestDirectory& directory,
                              const fixtures::PlayerDiskSpec& spec = {})
        : disk_(directory, spec), backups_(directory.File("backups")) {}

    const std::string& Image() const { return disk_.Image(); }
    const fixtures::Bytes& Original() const { return disk_.Original(); }
    const std::string& Backups() const { return backups_; }

    InstallResult Install() {
        InstallSession session({DELIVERED_INSTALLER, false});
        if (std::optional<InstallFailure> failure = session.Find()) {
            return {false, *failure, "", {}};
        }
        return session.Run({});
    }

    // An install whose write of the new firmware's second piece fails.
    InstallResult InstallCutAfterTheFirstSwitch() {
        platform::SetWriteFault(fixtures::FailingTheSecondFirmwarePiece());
        const InstallResult failed = Install();
        platform::SetWriteFault({});
        return failed;
    }

    InstallResult Restore(const std::string& backup = "", InstallCallbacks callbacks = {}) {
        InstallSession session({DELIVERED_INSTALLER, false});
        if (std::optional<InstallFailure> failure = session.Find()) {
            return {false, *failure, "", {}};
        }
        return session.Restore(std::move(callbacks), backup);
    }

    std::string BackupOfOwnFirmware() {
        InstallSession session({DELIVERED_INSTALLER, false});
        if (session.Find()) {
            throw std::runtime_error("the simulated player is not found");
        }
        return session.BackupOfOwnFirmware();
    }

    // The backup an install of the player as it was made would keep, made here from its disk.
    PlayerBackup BackupOfOriginal() const {
        const fixtures::Bytes& disk = Original();
        PlayerBackup backup;
        backup.Identity.DiskLength = static_cast<std::int64_t>(disk.size());
        std::copy_n(disk.begin(), SectorSize, backup.Identity.SectorZero.begin());
        backup.Identity.Date = 1796000000;
        backup.Area.assign(disk.begin() + FirmwareOffset, disk.begin() + PlanEnd);
        OwnSystem own{};
        if (CheckOwnSystem(backup.Area, own) != OwnSystemProblem::None) {
            throw std::runtime_error("the simulated player's own system is not whole");
        }
        backup.Identity.OwnSystem = own.entry;
        return backup;
    }

  private:
    fixtures::PlayerTestDisk disk_;
    std::string backups_;
};

inline std::string Why(const InstallResult& result) {
    return std::to_string(static_cast<int>(result.Failure.Cause)) + " " + result.Failure.Subject +
           " " + result.Failure.Detail;
}

} // namespace sorvex
