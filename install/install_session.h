// One install, from finding the player to its last write. The session owns everything the install
// touches: the player's drive and what detection saw of it, the one exclusive handle through which
// it is read and written, the work files, what was read of the player (sector 0 and the firmware
// area, kept in memory), the step, whether anything was written, and the outcome. Both front ends
// drive it: the window from "Next", sorvex-install after its question.
#pragma once

#include "install/install_failure.h"
#include "install/player_backup.h"
#include "install/player_release.h"
#include "layout/firmware_writes.h"
#include "layout/own_system_check.h"
#include "layout/restore_writes.h"
#include "platform/drive_mounts.h"
#include "platform/drive_volumes.h"
#include "platform/file.h"
#include "player/player_drive.h"
#include "player/transfers.h"
#include "work/work_files.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sorvex {

struct InstallRequest {
    // The installer's own file, which ends with the English and then the Japanese root image.
    std::string InstallerPath;
    // Installs the Japanese root image instead of the English one.
    bool Japanese = false;
    // Ejects the player once it is installed.
    bool Eject = true;
};

struct InstallCallbacks {
    // Lets the front end handle what is pending (a window's messages); called after every block
    // copied and every poll of the tool.
    std::function<void()> ProcessMessages;
    // At the start of every step with bytes 0 of 0, and after every block of a transfer with the
    // bytes copied so far and in all.
    std::function<void(InstallStep step, std::int64_t bytesDone, std::int64_t bytesInAll)> Progress;
    // Asked at every step boundary before the first write, between two polls of the tool and
    // between two pieces of a backup file that a restore reads; true ends the install there with
    // the player untouched.
    std::function<bool()> StopRequested;
    // Called once, just before the first write to the player; from here on the install can no
    // longer be stopped.
    std::function<void()> FirstWriteBegins;
};

struct InstallResult {
    bool Succeeded = false;
    // Why it did not succeed; meaningful only then.
    InstallFailure Failure;
    // The kept backup of what the install changes; empty when none was made (a failure before).
    std::string BackupPath;
    // After a success: whether the system sees the new table, and whether the player was ejected.
    PlayerRelease Release;
};

// Whether another program has the drive or one of its partitions open, mounted or locked: the
// InUse failure that says which and where, or nothing when the drive is free.
std::optional<InstallFailure> PlayerInUse(const std::string& drivePath);

class InstallSession {
  public:
    explicit InstallSession(InstallRequest request);
    InstallSession(const InstallSession&) = delete;
    InstallSession& operator=(const InstallSession&) = delete;
    // Whatever happened, the work files go and the player is let go.
    ~InstallSession();

    // Finds the player and makes sure no other program has it or one of its partitions in use.
    // Reads only. On success Drive() is the player, as detection saw it. With several players
    // attached it takes the one at drivePath, and fails when none is given. Partitions that the
    // system has mounted are not a failure here: they are in Mounts(), for the front end to offer
    // to unmount; Run refuses the player while they stay mounted.
    std::optional<InstallFailure> Find(const std::string& drivePath = "");
    const PlayerDrive& Drive() const { return drive_; }
    const std::vector<platform::DriveMount>& Mounts() const { return mounts_; }

    // Unmounts what Find found mounted (the user agreed to it), then looks again for any other
    // program that has the player in use; the failure names what stays mounted or held.
    std::optional<InstallFailure> UnmountPlayer();

    // Installs onto the player that Find found: holds it, makes sure it is the disk that was
    // checked and that nothing of it changed, and writes only once every check has passed. Work
    // files named earlier (the window names them when it finds the player) are taken over and
    // removed with the session's own; without them the session names its own.
    InstallResult Run(InstallCallbacks callbacks, WorkFiles named = {});

    // Puts the player back as the backup holds it (backupPath empty: the newest backup of this
    // player, one of its original firmware first), in an order after each write of which the
    // player starts its own system, and reads everything back. On the player that Find found. The
    // backup file is read and checked before the player is held; what it would write is checked
    // against the held player before the first write.
    InstallResult Restore(InstallCallbacks callbacks, std::string backupPath);

    // The backup a window's "Restore" offers to put back: when the player that Find found starts
    // this installer's firmware, the newest kept backup of the player's own firmware that matches
    // it; empty otherwise. Reads only, sharing the player with the system; Restore checks it
    // all again once it holds the player.
    std::string BackupOfOwnFirmware() const;

  private:
    bool Step(InstallStep step, const std::function<bool()>& action);
    bool StopBefore(InstallStep step);
    bool Fail(InstallFailure failure);
    void Report(std::int64_t done, std::int64_t inAll);
    // After every block of a transfer: progress, then the front end's pending messages.
    ProcessMessagesHook Hook();
    // A read or write of the player that failed, sorted by what the system said.
    InstallFailure PlayerFailure(const TransferFailure& failure, bool writing) const;

    bool Hold();
    bool HoldVolumes();
    bool CheckRootImages();
    bool CheckPayloads();
    bool NameWorkFiles();
    bool PrepareBootSector();
    bool CheckPlayerTable();
    bool SaveFirmwareArea();
    bool CheckOwnSystem();
    bool RunTool();
    bool CheckNewFirmware();
    bool PlanWriteOrder();
    bool KeepBackup();
    bool CheckPlayerUnchanged();
    // The restore's steps.
    bool ChooseBackup();
    bool CheckRestoreWrites();
    bool PlanRestoreOrder();
    bool RestoreAll();
    // The backup's bytes of one stretch of the disk, written and read back.
    bool RestoreStretch(const DiskStretch& stretch);

    // The area the tool splits the player's own system out of, when the player carries this
    // installer's firmware: from the player's backup, or the system inside that firmware where it
    // lies in the saved area; nothing when it can come from neither.
    std::optional<std::vector<std::uint8_t>> AreaForReinstall(const OwnSystem& inside);
    bool WriteAll();
    // Writes bytes held in memory to the player, makes them durable and reads them back.
    bool WriteAndReadBack(std::int64_t position, std::span<const std::uint8_t> bytes,
                          std::int64_t blockSize);
    // Makes everything written so far durable, then replaces the boot-table sector.
    bool SwitchBootTable(const Sector& bootTable);
    bool WriteRootImage();

    InstallRequest request_;
    InstallCallbacks callbacks_;
    WorkFiles files_;
    PlayerDrive drive_;
    platform::File player_;
    // Windows: the player's volumes, locked and dismounted from the hold to the end.
    platform::HeldVolumes volumes_;
    std::vector<platform::DriveMount> mounts_;
    std::vector<std::uint8_t> firmwareArea_;
    // The image the player starts now, and the player's own system carried over (the same on a
    // player's first install).
    OwnSystem started_{};
    OwnSystem ownSystem_{};
    // The area the tool splits ownSystem_ out of.
    std::vector<std::uint8_t> toolArea_;
    bool carriesOurFirmware_ = false;
    // The hash of the backed-up area as the backup holds it.
    std::string areaHash_;
    std::string backupPath_;
    // The backup a restore puts back.
    PlayerBackup backup_;
    RestoreWrites restore_;
    // What goes to the player, held as it was checked: no work file is read again after its check.
    Sector newSectorZero_{};
    std::vector<std::uint8_t> newFirmware_;
    FirmwareWrites writes_;
    std::int64_t imageStart_ = 0;
    std::int64_t imageEnd_ = 0;
    InstallStep step_ = InstallStep::HoldPlayer;
    bool written_ = false;
    std::optional<InstallFailure> failure_;
};

} // namespace sorvex
