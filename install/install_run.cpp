// The steps run one after the other; the first that fails records why and ends the install. Up to
// CheckPlayerUnchanged the player is only read, so every stop or failure there leaves it as it
// was. Where the payloads come from is not this run's concern: it holds them to their hashes and
// writes them as they are given.
#include "install/install_run.h"

#include "disk/disk_map.h"
#include "disk/firmware_format.h"
#include "install/backup_match.h"
#include "install/held_player.h"
#include "install/new_backup.h"
#include "install/player_backup.h"
#include "install/prepare_boot_sector.h"
#include "install/started_area.h"
#include "layout/firmware_writes.h"
#include "layout/installed_firmware.h"
#include "layout/kernel_room.h"
#include "layout/new_firmware_contents.h"
#include "layout/own_system_check.h"
#include "layout/plan_check.h"
#include "payload/catalogue/content_hash.h"
#include "payload/catalogue/payload_store.h"
#include "platform/backup_directory.h"
#include "platform/native_path.h"
#include "platform/temporary_files.h"
#include "player/transfers.h"
#include "work/tool_run.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>

namespace sorvex {

namespace {

constexpr auto ExtractedImageHead = static_cast<std::int64_t>(ExtractedImageHeadSize);

// What the work files hold at most at once: both saved copies, the payloads, the player's own
// system split out of the firmware area, the new firmware, and room for the script and the
// tool's messages.
std::int64_t WorkSpaceNeeded(const InstallPayloads& payloads) {
    return 2 * SectorSize + FirmwareDumpSize + (FirmwareDumpSize + ExtractedImageHead) +
           FirmwarePartitionSize +
           BroughtOutBytes(static_cast<std::int64_t>(payloads.Kernel.Bytes.size()),
                           static_cast<std::int64_t>(payloads.Loader.Bytes.size())) +
           64 * 1024;
}

// The most an install moves: the player read up to the plan's end, each planned write and its
// read-back (a staged copy and a firmware of at most a firmware partition each, two boot-table
// switches and sector 0, the root image) and the root image taken from the installer's file.
std::int64_t MostAnInstallMoves(std::int64_t rootImage) {
    return PlanEnd + 2 * (2 * FirmwarePartitionSize + 3 * SectorSize) + 3 * rootImage;
}

FailureCause WorkFileCause(platform::OpenError error) {
    return error == platform::OpenError::NoSpace ? FailureCause::NoSpace
                                                 : FailureCause::WorkFilesFailed;
}

std::string ToolEnding(const ToolRunOutcome& outcome) {
    switch (outcome.end) {
    case ToolRunEnd::PayloadNotWritten:
        return "the tool could not be written to the work directory";
    case ToolRunEnd::ScriptNotWritten:
        return "the tool's script could not be written";
    case ToolRunEnd::NotStarted:
        return "the tool could not be started";
    case ToolRunEnd::Exited:
        return outcome.code == 0
                   ? "the tool split no system image out of the firmware area"
                   : "the tool ended with exit status " + std::to_string(outcome.code);
    case ToolRunEnd::Killed:
        return "the tool was ended by signal " + std::to_string(outcome.code);
    case ToolRunEnd::Lost:
    case ToolRunEnd::Stopped:
        break;
    }
    return "the system lost track of the tool";
}

// A work file's bytes, at most `limit` of them: a file longer than what may come of it is told
// by its length, without reading it all.
std::vector<std::uint8_t> ReadWorkFile(const std::string& path, std::int64_t limit) {
    std::ifstream file(platform::NativePath(path), std::ios::binary | std::ios::ate);
    const std::int64_t length = file ? static_cast<std::int64_t>(file.tellg()) : 0;
    std::vector<std::uint8_t> bytes(
        static_cast<std::size_t>(std::clamp<std::int64_t>(length, 0, limit)));
    file.seekg(0);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        bytes.clear();
    }
    return bytes;
}

// The stretch of a kept backup's area that an install saves (FirmwareDumpSize bytes), from the
// file read and checked whole; the rest of the area is passed over as it is read.
BackupProblem ReadSavedAreaOfBackup(const std::string& path, BackupIdentity& identity,
                                    std::vector<std::uint8_t>& area) {
    area.assign(static_cast<std::size_t>(FirmwareDumpSize), 0);
    return ReadBackup(path, identity, [&area](const BackupBlock& block) {
        const std::int64_t count = std::min(static_cast<std::int64_t>(block.Bytes.size()),
                                            FirmwareDumpSize - block.AreaOffset);
        if (count > 0) {
            std::copy_n(block.Bytes.begin(), count, area.begin() + block.AreaOffset);
        }
    });
}

// The hash of the file the tool extracts for the system, made without a copy of the image: the
// system was found whole in the area.
std::string ExtractedImageHash(std::span<const std::uint8_t> area, const OwnSystem& system) {
    ContentHash hash;
    hash.Add(ExtractedImageHeadFor(system.entry));
    hash.Add(area.subspan(static_cast<std::size_t>(system.dataOffset), system.entry.len));
    return hash.Hex();
}

class InstallRun {
  public:
    InstallRun(const PlayerDrive& drive, InstallPayloads payloads, InstallCallbacks callbacks,
               WorkFiles named)
        : held_(drive, std::move(callbacks)), payloads_(std::move(payloads)),
          files_(std::move(named)) {}
    InstallRun(const InstallRun&) = delete;
    InstallRun& operator=(const InstallRun&) = delete;
    ~InstallRun() { RemoveWorkFiles(files_); }

    InstallResult Run(bool eject);

  private:
    bool CheckRootImages();
    bool CheckPayloads();
    bool NameWorkFiles();
    bool PrepareBootSector();
    bool CheckPlayerTable();
    bool SaveFirmwareArea();
    bool CheckOwnSystem();
    // The checks that only the player's own system makes possible: a kept root filesystem must
    // be this installer's, and the kernel must leave room for the power-cut-safe order.
    bool CheckRoomForPayloads();
    bool RunTool();
    bool CheckNewFirmware();
    bool PlanWriteOrder();
    bool KeepBackup();
    bool CheckPlayerUnchanged();
    // The area the tool splits the player's own system out of, when the player carries this
    // installer's firmware: from the player's backup, or the system inside that firmware where it
    // lies in the saved area; nothing when it can come from neither.
    std::optional<std::vector<std::uint8_t>> AreaForReinstall(const OwnSystem& inside);
    bool WriteAll();
    bool WriteRootImage();
    // The root image's bytes in pieces, each with where it goes on the player: from memory where
    // the user's image is held, else read from the installer's own file; false from `take` stops.
    TransferResult ForEachRootImagePiece(
        const std::function<bool(std::int64_t position, std::span<const std::uint8_t>)>& take);
    // Known once CheckRootImages has passed; 0 when the player's root filesystem is kept.
    // Each write and its read-back (the staged copy, the firmware but its boot-table sector, the
    // two switches and sector 0), and the root image taken from the installer's file.
    std::int64_t WritesToMove() const {
        return 2 * (static_cast<std::int64_t>(writes_.StagedCopy.size() + writes_.Firmware.size()) +
                    2 * SectorSize) +
               3 * RootImageLength();
    }

    std::int64_t RootImageLength() const {
        const std::optional<RootImageSource>& image = payloads_.RootImage;
        return image ? image->Range->end - image->Range->start : 0;
    }

    HeldPlayer held_;
    // What held_ holds, by the names the steps use.
    const PlayerDrive& drive_ = held_.Drive();
    platform::File& player_ = held_.Handle();
    InstallPayloads payloads_;
    WorkFiles files_;
    std::vector<std::uint8_t> firmwareArea_;
    // The image the player starts now, and the player's own system carried over (the same on a
    // player's first install).
    OwnSystem started_{};
    OwnSystem ownSystem_{};
    // The hash of what the tool must split out of the area it reads: taken where that area is
    // checked, so that the area need not be held until the tool has run.
    std::string ownSystemImageHash_;
    bool carriesOurFirmware_ = false;
    std::string backupPath_;
    // What goes to the player, held as it was checked: no work file is read again after its check.
    Sector newSectorZero_{};
    std::vector<std::uint8_t> newFirmware_;
    // Where what was read of the player before the tool ran ends.
    std::int64_t readBeforeTheTool_ = 0;
    FirmwareWrites writes_;
};

InstallResult InstallRun::Run(bool eject) {
    const std::optional<RootImageSource>& image = payloads_.RootImage;
    held_.ExpectToMove(
        MostAnInstallMoves(image && image->Range ? image->Range->end - image->Range->start : 0));
    const bool checked =
        held_.Step(InstallStep::HoldPlayer, [this] { return held_.Hold(); }) &&
        held_.Step(InstallStep::CheckRootImages, [this] { return CheckRootImages(); }) &&
        held_.Step(InstallStep::CheckPayloads, [this] { return CheckPayloads(); }) &&
        held_.Step(InstallStep::NameWorkFiles, [this] { return NameWorkFiles(); }) &&
        held_.Step(InstallStep::PrepareBootSector, [this] { return PrepareBootSector(); }) &&
        held_.Step(InstallStep::CheckPlayerTable, [this] { return CheckPlayerTable(); }) &&
        held_.Step(InstallStep::SaveFirmwareArea, [this] { return SaveFirmwareArea(); }) &&
        held_.Step(InstallStep::CheckOwnSystem, [this] { return CheckOwnSystem(); }) &&
        held_.Step(InstallStep::RunTool, [this] { return RunTool(); }) &&
        held_.Step(InstallStep::CheckNewFirmware, [this] { return CheckNewFirmware(); }) &&
        held_.Step(InstallStep::PlanWriteOrder, [this] { return PlanWriteOrder(); }) &&
        held_.Step(InstallStep::KeepBackup, [this] { return KeepBackup(); }) &&
        held_.Step(InstallStep::CheckPlayerUnchanged, [this] { return CheckPlayerUnchanged(); }) &&
        !held_.StopBefore(InstallStep::StageFirmware);
    const bool completed = checked && WriteAll();
    RemoveWorkFiles(files_);
    return held_.Finish(completed, backupPath_, newSectorZero_, eject);
}

bool InstallRun::CheckRootImages() {
    if (!payloads_.RootImage) {
        return true;
    }
    const RootImageSource& image = *payloads_.RootImage;
    if (!image.Readable) {
        return held_.Fail(FailureOf(FailureCause::InstallerUnreadable, image.Path));
    }
    if (!image.Range) {
        return held_.Fail(FailureOf(FailureCause::InstallerIncomplete, image.Path));
    }
    return true;
}

bool InstallRun::CheckPayloads() {
    if (const std::optional<std::string> damaged = DamagedPayload(payloads_)) {
        return held_.Fail(FailureOf(FailureCause::InstallerDamaged, *damaged));
    }
    return true;
}

bool InstallRun::NameWorkFiles() {
    const std::int64_t needed = WorkSpaceNeeded(payloads_);
    if (files_.Directory.empty() && !sorvex::NameWorkFiles(files_)) {
        const std::string root = platform::TemporaryDirectory();
        const std::int64_t free = platform::FreeSpace(root);
        InstallFailure failure = FailureOf(
            free >= 0 && free < needed ? FailureCause::NoSpace : FailureCause::WorkFilesFailed,
            root);
        failure.BytesNeeded = needed;
        return held_.Fail(failure);
    }
    const std::int64_t free = platform::FreeSpace(files_.Directory);
    if (free >= 0 && free < needed) {
        InstallFailure failure = FailureOf(FailureCause::NoSpace, files_.Directory);
        failure.BytesNeeded = needed;
        return held_.Fail(failure);
    }
    return true;
}

bool InstallRun::PrepareBootSector() {
    const BootSectorPreparation prepared = sorvex::PrepareBootSector(drive_.SectorZero, files_);
    if (!prepared.Prepared) {
        return held_.Fail(FailureOf(WorkFileCause(prepared.Error), prepared.FailedPath));
    }
    const std::vector<std::uint8_t> sector = ReadWorkFile(files_.BootSectorPath, SectorSize + 1);
    if (sector.size() != newSectorZero_.size()) {
        return held_.Fail(FailureOf(FailureCause::WorkFilesFailed, files_.BootSectorPath));
    }
    std::copy(sector.begin(), sector.end(), newSectorZero_.begin());
    return true;
}

bool InstallRun::CheckPlayerTable() {
    const PlanMismatch mismatch = sorvex::CheckPlayerTable(drive_.SectorZero, drive_.Length);
    if (mismatch != PlanMismatch::None) {
        return held_.Fail(FailureOf(FailureCause::PlayerDoesNotFit, drive_.Path,
                                    PlanMismatchText(mismatch, drive_.SectorZero)));
    }
    return true;
}

bool InstallRun::SaveFirmwareArea() {
    firmwareArea_.assign(static_cast<std::size_t>(FirmwareDumpSize), 0);
    const TransferResult failure =
        DumpFirmwareArea(player_, firmwareArea_, files_.FirmwareDumpPath, held_.Hook());
    if (!failure) {
        return true;
    }
    if (failure->Side == TransferSide::Player) {
        return held_.Fail(held_.PlayerFailure(*failure, false));
    }
    return held_.Fail(FailureOf(WorkFileCause(failure->Error), files_.FirmwareDumpPath));
}

// The new firmware carries the player's own system on with a fresh checksum, so a damaged one
// would be started as if it were whole: it is refused here, before the tool sees it.
bool InstallRun::CheckOwnSystem() {
    OwnSystemProblem problem = sorvex::CheckOwnSystem(firmwareArea_, started_);
    // An install cut off between its switches left the player starting the staged copy of the new
    // firmware, beyond the saved area: it is read where it lies, and the install carries on.
    if (problem == OwnSystemProblem::OutsideTheArea) {
        if (const TransferResult failure =
                ReadStartedArea(player_, firmwareArea_, started_, problem, held_.Hook())) {
            return held_.Fail(held_.PlayerFailure(*failure, false));
        }
    }
    if (problem != OwnSystemProblem::None) {
        return held_.Fail(FailureOf(FailureCause::PlayerDamaged, drive_.Path,
                                    std::string(OwnSystemProblemText(problem))));
    }
    ownSystem_ = started_;
    ownSystemImageHash_ = ExtractedImageHash(firmwareArea_, ownSystem_);
    const std::optional<OwnSystem> inside =
        SystemInsideOurFirmware(firmwareArea_, started_, payloads_.Loader.Bytes);
    if (!inside) {
        // This installer's table with a firmware that is not this installer's: what the player
        // would carry over is not its own system.
        if (ReadPartitionEntry(drive_.SectorZero, 3).type == PartitionTypeLinux) {
            return held_.Fail(
                FailureOf(FailureCause::PlayerDamaged, drive_.Path,
                          "its firmware is neither its own nor a complete firmware of this "
                          "installer"));
        }
        return CheckRoomForPayloads();
    }
    carriesOurFirmware_ = true;
    const std::optional<std::vector<std::uint8_t>> area = AreaForReinstall(*inside);
    if (!area) {
        return held_.Fail(FailureOf(FailureCause::UnfinishedInstall,
                                    FolderNames(platform::BackupDirectoriesToRead())));
    }
    if (sorvex::CheckOwnSystem(*area, ownSystem_) != OwnSystemProblem::None) {
        return held_.Fail(FailureOf(FailureCause::PlayerDamaged, drive_.Path,
                                    "the system inside this installer's firmware is not whole"));
    }
    if (const TransferResult failure = SaveToWorkFile(*area, files_.FirmwareDumpPath)) {
        return held_.Fail(FailureOf(WorkFileCause(failure->Error), files_.FirmwareDumpPath));
    }
    ownSystemImageHash_ = ExtractedImageHash(*area, ownSystem_);
    return CheckRoomForPayloads();
}

// The table is written last, so a player whose table has this installer's Linux partition holds
// a whole root filesystem there; one cut off before carries this installer's firmware without it.
bool InstallRun::CheckRoomForPayloads() {
    if (!payloads_.RootImage &&
        (!carriesOurFirmware_ ||
         ReadPartitionEntry(drive_.SectorZero, 3).type != PartitionTypeLinux)) {
        return held_.Fail(FailureOf(FailureCause::NoRootToKeep, drive_.Path));
    }
    const auto kernelLength = static_cast<std::int64_t>(payloads_.Kernel.Bytes.size());
    const std::int64_t room =
        KernelRoom(drive_.SectorZero, started_, ownSystem_.entry.len,
                   static_cast<std::int64_t>(payloads_.Loader.Bytes.size()), RootImageLength());
    // Where not even an empty kernel fits, no kernel is to blame: the player's partition is.
    if (room < 0) {
        return held_.Fail(
            FailureOf(FailureCause::PlayerDoesNotFit, drive_.Path,
                      std::string(WriteOrderProblemText(WriteOrderProblem::NoStagingPlace))));
    }
    if (kernelLength > room) {
        InstallFailure failure = FailureOf(FailureCause::KernelTooLarge, payloads_.Kernel.Name);
        failure.BytesNeeded = kernelLength;
        failure.RoomLeft = room;
        return held_.Fail(failure);
    }
    return true;
}

std::optional<std::vector<std::uint8_t>> InstallRun::AreaForReinstall(const OwnSystem& inside) {
    const PlayerNow player{drive_.Length, drive_.SectorZero, inside.entry};
    std::vector<std::uint8_t> original;
    const std::vector<KeptBackup> keptBackups = KeptBackups(platform::BackupDirectoriesToRead());
    if (OriginalBackup(keptBackups, [&](const KeptBackup& kept) {
            // Known by its header; the one taken is read and checked whole, and must say the same.
            BackupIdentity identity;
            return MatchBackup(kept.Identity, player) == BackupMismatch::None &&
                   ReadSavedAreaOfBackup(kept.Path, identity, original) == BackupProblem::None &&
                   identity == kept.Identity;
        })) {
        return original;
    }
    // The tool reads the saved area only: a system that lies beyond it (in the staged copy of a
    // cut install) can come from the player's backup alone.
    if (inside.dataOffset + inside.entry.len > FirmwareDumpSize) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> area = AreaStartingSystem(firmwareArea_, inside);
    area.resize(static_cast<std::size_t>(FirmwareDumpSize));
    return area;
}

bool InstallRun::RunTool() {
    const ToolRunOutcome outcome =
        RunFirmwareTool(files_, payloads_.Kernel.Bytes, payloads_.Loader.Bytes,
                        held_.Callbacks().ProcessMessages, held_.Callbacks().StopRequested);
    if (outcome.end == ToolRunEnd::Stopped) {
        return held_.Fail(FailureOf(FailureCause::Stopped));
    }
    if (outcome.end != ToolRunEnd::Exited || outcome.code != 0 ||
        FileLengthOf(files_.AppleImagePath) <= ExtractedImageHead) {
        return held_.Fail(
            FailureOf(FailureCause::ToolFailed, ToolEnding(outcome), outcome.message));
    }
    // What the new firmware is built from must be the very bytes that were checked.
    if (HashHex(ReadWorkFile(files_.AppleImagePath, FirmwareDumpSize + ExtractedImageHead + 1)) !=
        ownSystemImageHash_) {
        return held_.Fail(FailureOf(FailureCause::ToolFailed,
                                    "the image it split out is not the player's own system"));
    }
    return true;
}

// What goes to the player must carry the player's own system exactly as it was checked, and the
// kernel exactly as given: the tool's output is held to both before the first write.
bool InstallRun::CheckNewFirmware() {
    newFirmware_ = ReadWorkFile(files_.NewFirmwarePath, FirmwarePartitionSize + 1);
    const NewFirmwareProblem problem =
        CheckNewFirmwareContents(newFirmware_, ownSystem_.entry, payloads_.Kernel.Bytes);
    if (problem != NewFirmwareProblem::None) {
        return held_.Fail(
            FailureOf(FailureCause::ToolFailed, std::string(NewFirmwareProblemText(problem))));
    }
    return true;
}

bool InstallRun::PlanWriteOrder() {
    const WriteOrderProblem problem =
        PlanFirmwareWrites(drive_.SectorZero, started_, newFirmware_, RootImageLength(), writes_);
    if (problem == WriteOrderProblem::NotAFirmware) {
        return held_.Fail(
            FailureOf(FailureCause::ToolFailed, std::string(WriteOrderProblemText(problem))));
    }
    if (problem != WriteOrderProblem::None) {
        return held_.Fail(FailureOf(FailureCause::PlayerDoesNotFit, drive_.Path,
                                    std::string(WriteOrderProblemText(problem))));
    }
    // The writes hold the firmware as it goes to the player.
    std::vector<std::uint8_t>().swap(newFirmware_);
    return true;
}

// The area is read from the player once, under the hold: the firmware area as it was saved and
// checked, the rest here. What the run saw decides which of the plan's sectors need writing, and
// CheckPlayerUnchanged holds those to it just before the first write.
bool InstallRun::KeepBackup() {
    const BackupIdentity identity{drive_.Length, drive_.SectorZero, started_.entry,
                                  static_cast<std::int64_t>(std::time(nullptr)),
                                  carriesOurFirmware_};
    std::string why;
    const std::string directory = platform::BackupDirectory();
    const std::unique_ptr<NewBackup> backup = NewBackup::Begin(directory, identity, why);
    if (!backup) {
        return held_.Fail(FailureOf(FailureCause::BackupFailed, directory, why));
    }
    ContentHash area;
    const auto take = [&](std::span<const std::uint8_t> bytes) {
        for (std::size_t done = 0; done < bytes.size(); done += TransferBlockSize) {
            const std::span<const std::uint8_t> block =
                bytes.subspan(done, std::min<std::size_t>(TransferBlockSize, bytes.size() - done));
            backup->Add(block);
            area.Add(block);
        }
    };
    // The backup's blocks are counted from the area's start: what was saved goes in as far as it
    // fills whole blocks (a cut install's started area need not), the rest is read.
    const std::int64_t seen =
        static_cast<std::int64_t>(firmwareArea_.size()) / TransferBlockSize * TransferBlockSize;
    const std::span<const std::uint8_t> saved =
        std::span<const std::uint8_t>(firmwareArea_).first(static_cast<std::size_t>(seen));
    held_.Saw(FirmwareOffset, saved);
    take(saved);
    readBeforeTheTool_ = FirmwareOffset + seen;
    // From here the run knows what it writes: the rest of the area, at most the saved area read
    // again by the unchanged check, each write and its read-back, and the root image taken from
    // the installer's file.
    held_.ExpectToMove((PlanEnd - readBeforeTheTool_) + (readBeforeTheTool_ - FirmwareOffset) +
                       SectorSize + WritesToMove());
    // Nothing after the backup needs the saved area: it goes before the rest is read.
    std::vector<std::uint8_t>().swap(firmwareArea_);
    if (!held_.SeeRestOfArea(FirmwareOffset + seen, take)) {
        return false;
    }
    const std::optional<std::string> path = backup->Keep(area.Hex(), why);
    if (!path) {
        return held_.Fail(FailureOf(FailureCause::BackupFailed, directory, why));
    }
    backupPath_ = *path;
    return true;
}

// While the tool ran and the new firmware was checked, another program may have written the disk
// around our hold (a plain open is not kept out by it): every sector that the writes are about to
// replace and that was read before then (sector 0 and the saved firmware area) must still be what
// the checks, the new firmware and the backup were made from. The rest of the area was read for
// the backup just now, and what the install does not write is not read again.
bool InstallRun::CheckPlayerUnchanged() {
    std::vector<DiskStretch> replaced;
    const auto add = [&](std::int64_t position, std::span<const std::uint8_t> bytes) {
        const std::vector<DiskStretch> stretches = held_.WouldChange(position, bytes);
        replaced.insert(replaced.end(), stretches.begin(), stretches.end());
        return true;
    };
    add(0, newSectorZero_);
    add(writes_.StagingPosition, writes_.StagedCopy);
    add(FirmwareOffset + static_cast<std::int64_t>(BootTableOffset), writes_.StagedBootTable);
    add(FirmwareOffset, writes_.Firmware);
    if (LinuxOffset < readBeforeTheTool_) {
        if (const TransferResult failure = ForEachRootImagePiece(add)) {
            return held_.Fail(FailureOf(FailureCause::InstallerUnreadable,
                                        payloads_.RootImage->Path, "", failure->Position));
        }
    }
    std::vector<DiskStretch> readBefore;
    std::int64_t readAgain = 0;
    for (const DiskStretch& stretch : Joined(replaced)) {
        if (stretch.Begin < readBeforeTheTool_) {
            readBefore.push_back({stretch.Begin, std::min(stretch.End, readBeforeTheTool_)});
            readAgain += readBefore.back().End - readBefore.back().Begin;
        }
    }
    held_.ExpectToMove(readAgain + WritesToMove());
    return held_.StillAsSeen(readBefore);
}

// Every write is durable and read back before the next one that depends on it; each boot-table
// switch comes only after what it points to is whole on the disk. Between two flushes the disk may
// keep any of the writes: a cut anywhere leaves a player that starts its own system (through the
// old firmware, the staged copy or the new firmware). Only sectors that differ are written.
bool InstallRun::WriteAll() {
    held_.BeginWriting();
    const std::span<const std::uint8_t> firmware = writes_.Firmware;
    const auto tableEnd = static_cast<std::size_t>(BootTableOffset + SectorSize);
    Sector finalBootTable{};
    std::copy_n(firmware.begin() + static_cast<std::ptrdiff_t>(BootTableOffset), SectorSize,
                finalBootTable.begin());
    return held_.Step(InstallStep::StageFirmware, [&] {
        return held_.WriteAndReadBack(writes_.StagingPosition, writes_.StagedCopy);
    }) && held_.Step(InstallStep::StartStagedFirmware, [&] {
        return held_.SwitchBootTable(writes_.StagedBootTable);
    }) && held_.Step(InstallStep::WriteFirmware, [&] {
        return held_.WriteChanges(FirmwareOffset, firmware.first(BootTableOffset)) &&
               held_.WriteChanges(FirmwareOffset + static_cast<std::int64_t>(tableEnd),
                                  firmware.subspan(tableEnd)) &&
               held_.ReadBackWrites();
    }) && held_.Step(InstallStep::StartNewFirmware, [&] {
        return held_.SwitchBootTable(finalBootTable);
    }) && held_.Step(InstallStep::RemoveWorkFiles, [this] {
        RemoveWorkFiles(files_);
        return true;
    }) && held_.Step(InstallStep::WriteRootImage, [this] {
        return WriteRootImage();
    }) && held_.Step(InstallStep::WriteBootSector, [this] {
        return held_.Flush() && held_.WriteAndReadBack(0, newSectorZero_);
    });
}

// The root image's sectors that differ are written and read back; the pieces it was written from
// are held to the hash the image was checked against before the first write, so the image on the
// player is that image, sectors passed over as equal included.
bool InstallRun::WriteRootImage() {
    if (!payloads_.RootImage) {
        return true;
    }
    const RootImageSource& image = *payloads_.RootImage;
    ContentHash hash;
    bool written = true;
    if (const TransferResult failure =
            ForEachRootImagePiece([&](std::int64_t position, std::span<const std::uint8_t> piece) {
                hash.Add(piece);
                held_.Moved(static_cast<std::int64_t>(piece.size()));
                written = held_.WriteChanges(position, piece);
                return written;
            })) {
        return held_.Fail(
            FailureOf(FailureCause::InstallerUnreadable, image.Path, "", failure->Position));
    }
    if (!written) {
        return false;
    }
    if (hash.Hex() != image.Hash) {
        return held_.Fail(FailureOf(FailureCause::InstallerDamaged, image.Path));
    }
    return held_.ReadBackWrites();
}

TransferResult InstallRun::ForEachRootImagePiece(
    const std::function<bool(std::int64_t position, std::span<const std::uint8_t>)>& take) {
    if (!payloads_.RootImage) {
        return std::nullopt;
    }
    const RootImageSource& image = *payloads_.RootImage;
    const std::int64_t length = RootImageLength();
    if (image.Held) {
        take(LinuxOffset, std::span(*image.Held)
                              .subspan(static_cast<std::size_t>(image.Range->start),
                                       static_cast<std::size_t>(length)));
        return std::nullopt;
    }
    platform::OpenResult installer = platform::OpenForSharedRead(image.Path);
    if (installer.error != platform::OpenError::None) {
        return TransferFailure{TransferSide::File, TransferAction::Open, installer.error};
    }
    if (image.Range->end > installer.file.Length()) {
        return TransferFailure{TransferSide::File, TransferAction::Read, platform::OpenError::Other,
                               installer.file.Length()};
    }
    std::vector<std::uint8_t> piece(static_cast<std::size_t>(LargeBlockSize));
    for (std::int64_t done = 0; done < length; done += LargeBlockSize) {
        const std::span<std::uint8_t> wanted = std::span(piece).first(
            static_cast<std::size_t>(std::min(LargeBlockSize, length - done)));
        const std::int64_t read = installer.file.ReadAt(image.Range->start + done, wanted);
        if (read != static_cast<std::int64_t>(wanted.size())) {
            return TransferFailure{TransferSide::File, TransferAction::Read,
                                   read < 0 ? installer.file.LastError()
                                            : platform::OpenError::Other,
                                   image.Range->start + done};
        }
        if (!take(LinuxOffset + done, wanted)) {
            break;
        }
    }
    return std::nullopt;
}
} // namespace

InstallResult RunInstall(const PlayerDrive& drive, InstallPayloads payloads,
                         InstallCallbacks callbacks, WorkFiles named, bool eject) {
    InstallRun run(drive, std::move(payloads), std::move(callbacks), std::move(named));
    return run.Run(eject);
}

} // namespace sorvex
