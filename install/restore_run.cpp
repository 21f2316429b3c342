// The restore: the same hold and writes as an install, with the backup's bytes. The backup file
// comes from outside: it is read whole and checked before the player is held, so that nothing it is
// (a FIFO, a folder, a file of any size) can keep the player held while it waits or reads. Once the
// player is held, the backup is checked against it as it is now and everything the restore would
// write is held to the rules an install's writes are, before anything is written; the player's own
// system now is the one it starts, or the one inside this installer's firmware. The backup is never
// held: its blocks are taken from the file again as they are written, each held to what was
// checked, a chunk at a time.
#include "install/restore_run.h"

#include "disk/disk_map.h"
#include "disk/firmware_format.h"
#include "install/backup_match.h"
#include "install/checked_backup.h"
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
#include <functional>

namespace sorvex {

namespace {

// What the restore writes and reads back at once: a few blocks, so that the backup's bytes are
// never held beyond them.
constexpr std::int64_t ChunkSize = 32 * TransferBlockSize;

// The most a restore moves: the chosen backup checked (at most the area it holds, and its
// header), the held player read up to the plan's end, and the area taken from the backup again,
// written and read back, with a staged copy of at most a firmware partition and three sectors.
constexpr std::int64_t MostARestoreMoves = (PlanEnd - FirmwareOffset + 64 * 1024) + PlanEnd +
                                           3 * (PlanEnd - FirmwareOffset) +
                                           2 * (FirmwarePartitionSize + 3 * SectorSize);

// The player as a restore sees it.
struct PlayerAsItIs {
    PlayerNow Now;
    // What it starts, when that is whole; the restore's order is planned from it.
    std::optional<OwnSystem> Started;
};

// What the player starts, read through `player`; the firmware area it is read from is handed to
// `seen`, then goes again.
TransferResult
LookAtPlayer(platform::File& player, const PlayerDrive& drive, PlayerAsItIs& found,
             const ProcessMessagesHook& hook,
             const std::function<void(std::span<const std::uint8_t> area)>& seen = {}) {
    std::vector<std::uint8_t> area;
    OwnSystem started{};
    OwnSystemProblem problem = OwnSystemProblem::None;
    if (TransferResult failure = ReadStartedArea(player, area, started, problem, hook)) {
        return failure;
    }
    if (seen) {
        seen(area);
    }
    found.Now = {drive.Length, drive.SectorZero, started.entry};
    if (problem == OwnSystemProblem::None) {
        found.Started = started;
        if (const std::optional<OwnSystem> inside =
                SystemInsideOurFirmware(area, started, DecodedLoader())) {
            found.Now.OwnSystem = inside->entry;
        }
    }
    return std::nullopt;
}

BackupMismatch RestoreMismatch(const BackupIdentity& backup, const PlayerAsItIs& player) {
    return MatchBackupToRestore(backup, player.Now, player.Started.has_value());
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
    // The backup's bytes of one stretch of the disk, taken from the file again, written and read
    // back a chunk at a time.
    bool RestoreStretch(const DiskStretch& stretch);
    // The backup's area bytes from areaOffset into the chunk, as they were checked; a failure of
    // the run when they cannot be had.
    bool TakeChunk(std::int64_t areaOffset, std::span<std::uint8_t> chunk);

    HeldPlayer held_;
    // What held_ holds, by the names the steps use.
    const PlayerDrive& drive_ = held_.Drive();
    platform::File& player_ = held_.Handle();
    std::string backupPath_;
    // The backup put back.
    CheckedBackup backup_;
    RestoreWrites restore_;
    // What the player starts now, when it is whole, which the restore's order is planned from.
    std::optional<OwnSystem> started_;
    std::vector<std::uint8_t> chunk_;
};

InstallResult RestoreRun::Run(bool eject) {
    held_.ExpectToMove(MostARestoreMoves);
    const bool checked =
        held_.Step(InstallStep::ChooseBackup, [this] { return ChooseBackup(); }) &&
        held_.Step(InstallStep::HoldPlayer, [this] { return held_.Hold(); }) &&
        held_.Step(InstallStep::CheckRestoreWrites, [this] { return CheckRestoreWrites(); }) &&
        held_.Step(InstallStep::PlanRestoreOrder, [this] { return PlanRestoreOrder(); }) &&
        !held_.StopBefore(InstallStep::RestoreTable);
    const bool completed = checked && RestoreAll();
    return held_.Finish(completed, backupPath_, backup_.Identity().SectorZero, eject);
}

// Which kept backup is this player's depends on what the player starts now, read here shared
// with the system; CheckRestoreWrites reads it again once it is held.
bool RestoreRun::ChooseBackup() {
    // Each file read counts its bytes from 0.
    std::int64_t counted = 0;
    const BackupReadProgress progress = [this, &counted](std::int64_t done, std::int64_t inAll) {
        held_.Report(done, inAll);
        if (done < counted) {
            counted = 0;
        }
        held_.Moved(done - counted);
        counted = done;
        if (held_.Callbacks().ProcessMessages) {
            held_.Callbacks().ProcessMessages();
        }
        return !held_.Callbacks().StopRequested || !held_.Callbacks().StopRequested();
    };
    if (backupPath_.empty()) {
        const std::vector<std::string> directories = platform::BackupDirectoriesToRead();
        const KeptBackupFolders kept = ListKeptBackupFolders(directories, progress);
        if (kept.Stopped) {
            return held_.Fail(FailureOf(FailureCause::Stopped));
        }
        // A folder that could not be listed may hide the player's backup: where none is found, the
        // failure says why each such folder was not listed.
        const std::string unlisted = UnlistedFoldersText(kept);
        const auto notListed = [](const KeptBackupList& list) {
            return list.Folder.Problem != BackupFolderProblem::None;
        };
        if (std::all_of(kept.Folders.begin(), kept.Folders.end(), notListed)) {
            return held_.Fail(
                FailureOf(FailureCause::NoBackup, FolderNames(directories), unlisted));
        }
        platform::OpenResult opened = platform::OpenForSharedRead(drive_.Path);
        if (opened.error != platform::OpenError::None) {
            return held_.Fail(held_.PlayerFailure(
                {TransferSide::Player, TransferAction::Open, opened.error}, false));
        }
        PlayerAsItIs player;
        if (const TransferResult failure =
                LookAtPlayer(opened.file, drive_, player, held_.Hook())) {
            return held_.Fail(held_.PlayerFailure(*failure, false));
        }
        const auto ofThePlayer = [&](const KeptBackup& backup) {
            return RestoreMismatch(backup.Identity, player) == BackupMismatch::None;
        };
        // The player's original firmware before a later install's backup of this installer's own.
        const std::optional<KeptBackup> original = OriginalBackup(kept.Backups, ofThePlayer);
        const auto newest = std::find_if(kept.Backups.begin(), kept.Backups.end(), ofThePlayer);
        if (!original && newest == kept.Backups.end()) {
            return held_.Fail(
                FailureOf(FailureCause::NoBackup, FolderNames(directories), unlisted));
        }
        backupPath_ = original ? original->Path : newest->Path;
    }
    const BackupProblem problem = backup_.Check(backupPath_, progress);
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
//
// The held player's area is read once here, what it starts and then the rest, so that only the
// sectors that differ from the backup's are written.
bool RestoreRun::CheckRestoreWrites() {
    PlayerAsItIs player;
    std::int64_t seen = 0;
    if (const TransferResult failure = LookAtPlayer(
            player_, drive_, player, held_.Hook(), [&](std::span<const std::uint8_t> area) {
                held_.Saw(FirmwareOffset, area);
                seen = static_cast<std::int64_t>(area.size());
            })) {
        return held_.Fail(held_.PlayerFailure(*failure, false));
    }
    if (!held_.SeeRestOfArea(FirmwareOffset + seen)) {
        return false;
    }
    started_ = player.Started;
    const BackupIdentity& identity = backup_.Identity();
    if (const BackupMismatch mismatch = RestoreMismatch(identity, player);
        mismatch != BackupMismatch::None) {
        return held_.Fail(FailureOf(FailureCause::BackupUnusable, backupPath_,
                                    BackupMismatchText(mismatch, identity, player.Now)));
    }
    const RestoreWritesCheck check =
        sorvex::CheckRestoreWrites(identity.SectorZero, backup_.Firmware(), identity.OwnSystem,
                                   drive_.SectorZero, drive_.Length);
    if (check.Problem != RestoreWritesProblem::None) {
        return held_.Fail(
            FailureOf(FailureCause::BackupUnusable, backupPath_,
                      RestoreWritesProblemText(check, identity.SectorZero, drive_.SectorZero)));
    }
    return true;
}

bool RestoreRun::PlanRestoreOrder() {
    const RestoreOrderProblem problem = PlanRestoreWrites(
        drive_.SectorZero, started_, backup_.Identity().SectorZero, backup_.Firmware(), restore_);
    // From here the run knows what it writes: each stretch taken from the backup file again,
    // written and read back, the staged system and its read-back, three sectors and theirs.
    std::int64_t taken = restore_.CopyPlace.End - restore_.CopyPlace.Begin;
    for (const DiskStretch& stretch : restore_.AroundTheCopy) {
        taken += stretch.End - stretch.Begin;
    }
    held_.ExpectToMove(
        3 * taken + 2 * (static_cast<std::int64_t>(restore_.StagedSystem.size()) + 3 * SectorSize));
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

bool RestoreRun::TakeChunk(std::int64_t areaOffset, std::span<std::uint8_t> chunk) {
    const BackupProblem problem = backup_.Take(areaOffset, chunk);
    if (problem == BackupProblem::None) {
        return true;
    }
    const std::int64_t begin = FirmwareOffset + areaOffset;
    return held_.Fail(
        FailureOf(FailureCause::BackupUnusable, backupPath_,
                  std::string(BackupProblemText(problem)) + " (in its bytes for disk bytes " +
                      std::to_string(begin) + " to " +
                      std::to_string(begin + static_cast<std::int64_t>(chunk.size())) + ")"));
}

// Chunks end on the area's block boundaries, so that no block is taken twice within a stretch.
// Their sectors that differ from the player's are written; the caller's ReadBackWrites proves
// them.
bool RestoreRun::RestoreStretch(const DiskStretch& stretch) {
    chunk_.resize(static_cast<std::size_t>(ChunkSize));
    for (std::int64_t at = stretch.Begin; at < stretch.End;) {
        const std::int64_t areaOffset = at - FirmwareOffset;
        const std::int64_t end =
            std::min(stretch.End, FirmwareOffset + (areaOffset / ChunkSize + 1) * ChunkSize);
        const std::span<std::uint8_t> chunk =
            std::span(chunk_).first(static_cast<std::size_t>(end - at));
        if (!TakeChunk(areaOffset, chunk)) {
            return false;
        }
        held_.Moved(static_cast<std::int64_t>(chunk.size()));
        if (!held_.WriteChanges(at, chunk)) {
            return false;
        }
        at = end;
    }
    return true;
}

bool RestoreRun::RestoreAll() {
    held_.BeginWriting();
    const auto table = [this] {
        return held_.Step(InstallStep::RestoreTable, [this] {
            return held_.Flush() && held_.WriteAndReadBack(0, backup_.Identity().SectorZero);
        });
    };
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
                                     [this](const DiskStretch& s) { return RestoreStretch(s); }) &&
                                 held_.ReadBackWrites();
                      }) &&
           held_.Step(InstallStep::StartOwnFirmware,
                      [this] { return held_.SwitchBootTable(restore_.OwnBootTable); }) &&
           held_.Step(
               InstallStep::RestoreCopyPlace,
               [this] { return RestoreStretch(restore_.CopyPlace) && held_.ReadBackWrites(); }) &&
           (restore_.SectorZeroFirst || table());
}

} // namespace

InstallResult RunRestore(const PlayerDrive& drive, InstallCallbacks callbacks,
                         std::string backupPath, bool eject) {
    RestoreRun run(drive, std::move(callbacks), std::move(backupPath));
    return run.Run(eject);
}

} // namespace sorvex
