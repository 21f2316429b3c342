// The steps run one after the other; the first that fails records why and ends the install. Up to
// CheckPlayerUnchanged the player is only read, so every stop or failure there leaves it as it
// was. The player is held through one handle from the first step to the last write.
#include "install/install_session.h"

#include "disk/disk_map.h"
#include "disk/firmware_format.h"
#include "install/backup_match.h"
#include "install/player_mounts.h"
#include "install/prepare_boot_sector.h"
#include "install/started_area.h"
#include "layout/installed_firmware.h"
#include "layout/new_firmware_contents.h"
#include "layout/plan_check.h"
#include "payload/catalogue/carried_payloads.h"
#include "payload/catalogue/content_hash.h"
#include "payload/catalogue/payload_check.h"
#include "payload/catalogue/payload_store.h"
#include "payload/catalogue/root_images.h"
#include "platform/backup_directory.h"
#include "platform/drive_use.h"
#include "platform/native_path.h"
#include "platform/temporary_files.h"
#include "player/find_player.h"
#include "player/transfers.h"
#include "work/tool_run.h"

#include <algorithm>
#include <ctime>
#include <fstream>

namespace sorvex {

namespace {

constexpr auto ExtractedImageHead = static_cast<std::int64_t>(ExtractedImageHeadSize);

// What the work files hold at most at once: both saved copies, the payloads, the player's own
// system split out of the firmware area, the new firmware, and room for the script and the
// tool's messages.
std::int64_t WorkSpaceNeeded() {
    return 2 * SectorSize + FirmwareDumpSize + (FirmwareDumpSize + ExtractedImageHead) +
           FirmwarePartitionSize + CarriedPayloadBytes() + 64 * 1024;
}

// A failure on the player's side, sorted by what the system said.
FailureCause PlayerCause(platform::OpenError error, bool writing) {
    switch (error) {
    case platform::OpenError::NotFound:
        return FailureCause::NotFound;
    case platform::OpenError::Busy:
        return FailureCause::InUse;
    case platform::OpenError::Denied:
        return FailureCause::NoRights;
    default:
        return writing ? FailureCause::WriteFailed : FailureCause::PlayerUnreadable;
    }
}

FailureCause WorkFileCause(platform::OpenError error) {
    return error == platform::OpenError::NoSpace ? FailureCause::NoSpace
                                                 : FailureCause::WorkFilesFailed;
}

// The player's disk is in use: which partition, and where it is mounted, as far as can be told.
InstallFailure InUse(const std::string& drivePath) {
    return PlayerInUse(drivePath).value_or(FailureOf(FailureCause::InUse, drivePath));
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

} // namespace

std::optional<InstallFailure> PlayerInUse(const std::string& drivePath) {
    const platform::DriveUse use = platform::DriveInUse(drivePath);
    if (!use.InUse) {
        return std::nullopt;
    }
    return FailureOf(FailureCause::InUse, use.What, use.MountPoint);
}

InstallSession::InstallSession(InstallRequest request) : request_(std::move(request)) {}

InstallSession::~InstallSession() {
    RemoveWorkFiles(files_);
}

std::optional<InstallFailure> InstallSession::Find(const std::string& drivePath) {
    bool drivesRefused = false;
    const std::vector<PlayerDrive> players = FindPlayers(drivesRefused);
    if (players.empty()) {
        return FailureOf(drivesRefused ? FailureCause::NoRights : FailureCause::NotFound);
    }
    if (drivePath.empty() && players.size() > 1) {
        std::string paths;
        for (const PlayerDrive& player : players) {
            paths += (paths.empty() ? "" : ", ") + player.Path;
        }
        return FailureOf(FailureCause::SeveralPlayers, paths);
    }
    const auto chosen = std::find_if(players.begin(), players.end(), [&](const PlayerDrive& p) {
        return drivePath.empty() || p.Path == drivePath;
    });
    if (chosen == players.end()) {
        return FailureOf(FailureCause::NotFound, drivePath);
    }
    drive_ = *chosen;
    mounts_ = platform::DriveMounts(drive_.Path);
    return mounts_.empty() ? PlayerInUse(drive_.Path) : std::nullopt;
}

std::optional<InstallFailure> InstallSession::UnmountPlayer() {
    if (auto failure = UnmountAll(mounts_)) {
        return failure;
    }
    mounts_.clear();
    return PlayerInUse(drive_.Path);
}

InstallResult InstallSession::Run(InstallCallbacks callbacks, WorkFiles named) {
    callbacks_ = std::move(callbacks);
    files_ = std::move(named);
    const bool checked =
        Step(InstallStep::HoldPlayer, [this] { return Hold(); }) &&
        Step(InstallStep::CheckRootImages, [this] { return CheckRootImages(); }) &&
        Step(InstallStep::CheckPayloads, [this] { return CheckPayloads(); }) &&
        Step(InstallStep::NameWorkFiles, [this] { return NameWorkFiles(); }) &&
        Step(InstallStep::PrepareBootSector, [this] { return PrepareBootSector(); }) &&
        Step(InstallStep::CheckPlayerTable, [this] { return CheckPlayerTable(); }) &&
        Step(InstallStep::SaveFirmwareArea, [this] { return SaveFirmwareArea(); }) &&
        Step(InstallStep::CheckOwnSystem, [this] { return CheckOwnSystem(); }) &&
        Step(InstallStep::RunTool, [this] { return RunTool(); }) &&
        Step(InstallStep::CheckNewFirmware, [this] { return CheckNewFirmware(); }) &&
        Step(InstallStep::PlanWriteOrder, [this] { return PlanWriteOrder(); }) &&
        Step(InstallStep::KeepBackup, [this] { return KeepBackup(); }) &&
        Step(InstallStep::CheckPlayerUnchanged, [this] { return CheckPlayerUnchanged(); }) &&
        !StopBefore(InstallStep::StageFirmware);
    const bool completed = checked && WriteAll();
    RemoveWorkFiles(files_);
    InstallResult result{completed, failure_.value_or(InstallFailure{}), backupPath_, {}};
    if (completed) {
        result.Release = ReleasePlayer(std::move(player_), newSectorZero_, request_.Eject);
    }
    player_ = platform::File();
    volumes_ = platform::HeldVolumes();
    return result;
}

bool InstallSession::Step(InstallStep step, const std::function<bool()>& action) {
    if (StopBefore(step)) {
        return false;
    }
    step_ = step;
    Report(0, 0);
    return action();
}

// The stop request is honoured at every boundary up to the first write.
bool InstallSession::StopBefore(InstallStep step) {
    if (written_ || !callbacks_.StopRequested || !callbacks_.StopRequested()) {
        return false;
    }
    step_ = step;
    return !Fail(FailureOf(FailureCause::Stopped));
}

bool InstallSession::Fail(InstallFailure failure) {
    failure.Step = step_;
    failure.PlayerWritten = written_;
    failure_ = std::move(failure);
    return false;
}

void InstallSession::Report(std::int64_t done, std::int64_t inAll) {
    if (callbacks_.Progress) {
        callbacks_.Progress(step_, done, inAll);
    }
}

ProcessMessagesHook InstallSession::Hook() {
    return [this](std::int64_t done, std::int64_t inAll) {
        Report(done, inAll);
        if (callbacks_.ProcessMessages) {
            callbacks_.ProcessMessages();
        }
    };
}

InstallFailure InstallSession::PlayerFailure(const TransferFailure& failure, bool writing) const {
    return FailureOf(PlayerCause(failure.Error, writing), drive_.Path, "", failure.Position);
}

bool InstallSession::Hold() {
    platform::OpenResult held = HoldPlayer(drive_);
    if (held.error == platform::OpenError::Busy) {
        return Fail(InUse(drive_.Path));
    }
    if (held.error != platform::OpenError::None) {
        return Fail(FailureOf(PlayerCause(held.error, false), drive_.Path));
    }
    player_ = std::move(held.file);
    // Where the system cannot tell a disk's identity, its length and sector 0 still have to match.
    if (player_.Identity().value_or(platform::FileIdentity{}) != drive_.Identity ||
        player_.Length() != drive_.Length) {
        return Fail(FailureOf(FailureCause::Changed, drive_.Path,
                              "another disk is now where the player was found"));
    }
    Sector sectorZero{};
    if (const TransferResult failure = ReadFromPlayer(player_, 0, sectorZero, SectorSize)) {
        return Fail(PlayerFailure(*failure, false));
    }
    if (sectorZero != drive_.SectorZero) {
        return Fail(FailureOf(FailureCause::Changed, drive_.Path,
                              "its first sector changed since it was checked"));
    }
    return HoldVolumes();
}

// Where the system mounts volumes behind the disk's back (Windows), each volume of the player is
// locked and dismounted for as long as the player is held; one that cannot be is named.
bool InstallSession::HoldVolumes() {
    platform::VolumeHold hold = platform::LockDriveVolumes(player_);
    if (!hold.Refused.empty()) {
        return Fail(FailureOf(FailureCause::InUse, hold.Refused));
    }
    volumes_ = std::move(hold.Volumes);
    return true;
}

bool InstallSession::CheckRootImages() {
    const RootImagesProblem check = sorvex::CheckRootImages(request_.InstallerPath);
    if (check == RootImagesProblem::FileUnreadable) {
        return Fail(FailureOf(FailureCause::InstallerUnreadable, request_.InstallerPath));
    }
    const std::optional<ImageRange> range = RootImageRange(
        request_.Japanese ? JapaneseImage : EnglishImage, FileLengthOf(request_.InstallerPath));
    if (check != RootImagesProblem::None || !range) {
        return Fail(FailureOf(FailureCause::InstallerIncomplete, request_.InstallerPath));
    }
    imageStart_ = range->start;
    imageEnd_ = range->end;
    return true;
}

bool InstallSession::CheckPayloads() {
    const std::optional<CarriedPayload> damaged =
        DamagedPayload(request_.InstallerPath, request_.Japanese ? JapaneseImage : EnglishImage);
    if (damaged) {
        return Fail(FailureOf(FailureCause::InstallerDamaged, PayloadName(*damaged)));
    }
    return true;
}

bool InstallSession::NameWorkFiles() {
    const std::int64_t needed = WorkSpaceNeeded();
    if (files_.Directory.empty() && !sorvex::NameWorkFiles(files_)) {
        const std::string root = platform::TemporaryDirectory();
        const std::int64_t free = platform::FreeSpace(root);
        InstallFailure failure = FailureOf(
            free >= 0 && free < needed ? FailureCause::NoSpace : FailureCause::WorkFilesFailed,
            root);
        failure.BytesNeeded = needed;
        return Fail(failure);
    }
    const std::int64_t free = platform::FreeSpace(files_.Directory);
    if (free >= 0 && free < needed) {
        InstallFailure failure = FailureOf(FailureCause::NoSpace, files_.Directory);
        failure.BytesNeeded = needed;
        return Fail(failure);
    }
    return true;
}

bool InstallSession::PrepareBootSector() {
    const BootSectorPreparation prepared = sorvex::PrepareBootSector(drive_.SectorZero, files_);
    if (!prepared.Prepared) {
        return Fail(FailureOf(WorkFileCause(prepared.Error), prepared.FailedPath));
    }
    const std::vector<std::uint8_t> sector = ReadWorkFile(files_.BootSectorPath, SectorSize + 1);
    if (sector.size() != newSectorZero_.size()) {
        return Fail(FailureOf(FailureCause::WorkFilesFailed, files_.BootSectorPath));
    }
    std::copy(sector.begin(), sector.end(), newSectorZero_.begin());
    return true;
}

bool InstallSession::CheckPlayerTable() {
    const PlanMismatch mismatch = sorvex::CheckPlayerTable(drive_.SectorZero, drive_.Length);
    if (mismatch != PlanMismatch::None) {
        return Fail(FailureOf(FailureCause::PlayerDoesNotFit, drive_.Path,
                              PlanMismatchText(mismatch, drive_.SectorZero)));
    }
    return true;
}

bool InstallSession::SaveFirmwareArea() {
    firmwareArea_.assign(static_cast<std::size_t>(FirmwareDumpSize), 0);
    const TransferResult failure =
        DumpFirmwareArea(player_, firmwareArea_, files_.FirmwareDumpPath, Hook());
    if (!failure) {
        return true;
    }
    if (failure->Side == TransferSide::Player) {
        return Fail(PlayerFailure(*failure, false));
    }
    return Fail(FailureOf(WorkFileCause(failure->Error), files_.FirmwareDumpPath));
}

// The new firmware carries the player's own system on with a fresh checksum, so a damaged one
// would be started as if it were whole: it is refused here, before the tool sees it.
bool InstallSession::CheckOwnSystem() {
    OwnSystemProblem problem = sorvex::CheckOwnSystem(firmwareArea_, started_);
    // An install cut off between its switches left the player starting the staged copy of the new
    // firmware, beyond the saved area: it is read where it lies, and the install carries on.
    if (problem == OwnSystemProblem::OutsideTheArea) {
        if (const TransferResult failure =
                ReadStartedArea(player_, firmwareArea_, started_, problem, Hook())) {
            return Fail(PlayerFailure(*failure, false));
        }
    }
    if (problem != OwnSystemProblem::None) {
        return Fail(FailureOf(FailureCause::PlayerDamaged, drive_.Path,
                              std::string(OwnSystemProblemText(problem))));
    }
    ownSystem_ = started_;
    toolArea_ = firmwareArea_;
    const std::optional<OwnSystem> inside =
        SystemInsideOurFirmware(firmwareArea_, started_, DecodedLoader());
    if (!inside) {
        // This installer's table with a firmware that is not this installer's: what the player
        // would carry over is not its own system.
        if (ReadPartitionEntry(drive_.SectorZero, 3).type == PartitionTypeLinux) {
            return Fail(FailureOf(FailureCause::PlayerDamaged, drive_.Path,
                                  "its firmware is neither its own nor a complete firmware of this "
                                  "installer"));
        }
        return true;
    }
    carriesOurFirmware_ = true;
    std::optional<std::vector<std::uint8_t>> area = AreaForReinstall(*inside);
    if (!area) {
        return Fail(FailureOf(FailureCause::UnfinishedInstall, platform::BackupDirectory()));
    }
    toolArea_ = std::move(*area);
    if (sorvex::CheckOwnSystem(toolArea_, ownSystem_) != OwnSystemProblem::None) {
        return Fail(FailureOf(FailureCause::PlayerDamaged, drive_.Path,
                              "the system inside this installer's firmware is not whole"));
    }
    if (const TransferResult failure = SaveToWorkFile(toolArea_, files_.FirmwareDumpPath)) {
        return Fail(FailureOf(WorkFileCause(failure->Error), files_.FirmwareDumpPath));
    }
    return true;
}

std::optional<std::vector<std::uint8_t>> InstallSession::AreaForReinstall(const OwnSystem& inside) {
    const PlayerNow player{drive_.Length, drive_.SectorZero, inside.entry};
    for (const KeptBackup& kept : KeptBackups(platform::BackupDirectory())) {
        PlayerBackup original;
        if (!kept.Identity.CarriedOurFirmware &&
            MatchBackup(kept.Identity, player) == BackupMismatch::None &&
            ReadBackup(kept.Path, original) == BackupProblem::None) {
            original.Area.resize(static_cast<std::size_t>(FirmwareDumpSize));
            return original.Area;
        }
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

bool InstallSession::RunTool() {
    const ToolRunOutcome outcome =
        RunFirmwareTool(files_, callbacks_.ProcessMessages, callbacks_.StopRequested);
    if (outcome.end == ToolRunEnd::Stopped) {
        return Fail(FailureOf(FailureCause::Stopped));
    }
    if (outcome.end != ToolRunEnd::Exited || outcome.code != 0 ||
        FileLengthOf(files_.AppleImagePath) <= ExtractedImageHead) {
        return Fail(FailureOf(FailureCause::ToolFailed, ToolEnding(outcome), outcome.message));
    }
    // What the new firmware is built from must be the very bytes that were checked.
    if (ReadWorkFile(files_.AppleImagePath, FirmwareDumpSize + ExtractedImageHead + 1) !=
        ExtractedImageOf(toolArea_, ownSystem_)) {
        return Fail(FailureOf(FailureCause::ToolFailed,
                              "the image it split out is not the player's own system"));
    }
    return true;
}

// What goes to the player must carry the player's own system exactly as it was checked, and the
// kernel exactly as carried: the tool's output is held to both before the first write.
bool InstallSession::CheckNewFirmware() {
    newFirmware_ = ReadWorkFile(files_.NewFirmwarePath, FirmwarePartitionSize + 1);
    const NewFirmwareProblem problem =
        CheckNewFirmwareContents(newFirmware_, ownSystem_.entry, CarriedKernel());
    if (problem != NewFirmwareProblem::None) {
        return Fail(
            FailureOf(FailureCause::ToolFailed, std::string(NewFirmwareProblemText(problem))));
    }
    return true;
}

bool InstallSession::PlanWriteOrder() {
    const WriteOrderProblem problem = PlanFirmwareWrites(drive_.SectorZero, started_, newFirmware_,
                                                         imageEnd_ - imageStart_, writes_);
    if (problem == WriteOrderProblem::NotAFirmware) {
        return Fail(
            FailureOf(FailureCause::ToolFailed, std::string(WriteOrderProblemText(problem))));
    }
    if (problem != WriteOrderProblem::None) {
        return Fail(FailureOf(FailureCause::PlayerDoesNotFit, drive_.Path,
                              std::string(WriteOrderProblemText(problem))));
    }
    return true;
}

// Read from the held player, so the backup is of the very disk that is written; what it holds of
// sector 0 and the firmware area must be what the checks saw.
bool InstallSession::KeepBackup() {
    Sector sectorZero{};
    if (const TransferResult failure = ReadFromPlayer(player_, 0, sectorZero, SectorSize)) {
        return Fail(PlayerFailure(*failure, false));
    }
    const BackupIdentity identity{drive_.Length, sectorZero, started_.entry,
                                  static_cast<std::int64_t>(std::time(nullptr)),
                                  carriesOurFirmware_};
    BackupWriter writer(identity);
    ContentHash area;
    bool areaAsChecked = true;
    const auto dumped = static_cast<std::int64_t>(firmwareArea_.size());
    const TransferResult failure = ReadPlayerInBlocks(
        player_, FirmwareOffset, PlanEnd - FirmwareOffset, TransferBlockSize, ReadFrom::Cache,
        [&](std::int64_t done, std::span<const std::uint8_t> block) {
            writer.Add(block);
            area.Add(block);
            if (done < dumped) {
                const auto count =
                    std::min<std::size_t>(block.size(), static_cast<std::size_t>(dumped - done));
                areaAsChecked =
                    areaAsChecked &&
                    std::equal(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(count),
                               firmwareArea_.begin() + done);
            }
        },
        Hook());
    if (failure) {
        return Fail(PlayerFailure(*failure, false));
    }
    if (sectorZero != drive_.SectorZero || !areaAsChecked) {
        return Fail(FailureOf(FailureCause::Changed, drive_.Path,
                              "its first sector or firmware area changed while it was checked"));
    }
    areaHash_ = area.Hex();
    std::string why;
    const std::string directory = platform::BackupDirectory();
    const std::optional<std::string> path =
        sorvex::KeepBackup(directory, identity, writer.Finish(), why);
    if (!path) {
        return Fail(FailureOf(FailureCause::BackupFailed, directory, why));
    }
    backupPath_ = *path;
    return true;
}

// Between the backup and now another program may have written the disk around our hold (a plain
// open is not kept out by it); what goes to the player was made from what was read, and the
// backup must be what the player holds.
bool InstallSession::CheckPlayerUnchanged() {
    bool sectorZeroHolds = false;
    ContentHash area;
    TransferResult failure =
        PlayerHolds(player_, 0, drive_.SectorZero, SectorSize, sectorZeroHolds);
    if (!failure) {
        failure = ReadPlayerInBlocks(
            player_, FirmwareOffset, PlanEnd - FirmwareOffset, TransferBlockSize, ReadFrom::Disk,
            [&area](std::int64_t, std::span<const std::uint8_t> block) { area.Add(block); });
    }
    if (failure) {
        return Fail(PlayerFailure(*failure, false));
    }
    if (!sectorZeroHolds || area.Hex() != areaHash_) {
        return Fail(FailureOf(FailureCause::Changed, drive_.Path,
                              "its first sector or firmware area changed while it was checked"));
    }
    return true;
}

// Every write is durable and read back before the next one that depends on it; each boot-table
// switch comes only after what it points to is whole on the disk. A cut anywhere leaves a player
// that starts its own system (through the old firmware, the staged copy or the new firmware).
bool InstallSession::WriteAll() {
    if (callbacks_.FirstWriteBegins) {
        callbacks_.FirstWriteBegins();
    }
    written_ = true;
    const std::span<const std::uint8_t> firmware = writes_.Firmware;
    const auto tableEnd = static_cast<std::size_t>(BootTableOffset + SectorSize);
    Sector finalBootTable{};
    std::copy_n(firmware.begin() + static_cast<std::ptrdiff_t>(BootTableOffset), SectorSize,
                finalBootTable.begin());
    return Step(InstallStep::StageFirmware,
                [&] {
                    return WriteAndReadBack(writes_.StagingPosition, writes_.StagedCopy,
                                            TransferBlockSize);
                }) &&
           Step(InstallStep::StartStagedFirmware,
                [&] { return SwitchBootTable(writes_.StagedBootTable); }) &&
           Step(InstallStep::WriteFirmware,
                [&] {
                    return WriteAndReadBack(FirmwareOffset, firmware.first(BootTableOffset),
                                            TransferBlockSize) &&
                           WriteAndReadBack(FirmwareOffset + static_cast<std::int64_t>(tableEnd),
                                            firmware.subspan(tableEnd), TransferBlockSize);
                }) &&
           Step(InstallStep::StartNewFirmware, [&] { return SwitchBootTable(finalBootTable); }) &&
           Step(InstallStep::RemoveWorkFiles,
                [this] {
                    RemoveWorkFiles(files_);
                    return true;
                }) &&
           Step(InstallStep::WriteRootImage, [this] { return WriteRootImage(); }) &&
           Step(InstallStep::WriteBootSector,
                [this] { return WriteAndReadBack(0, newSectorZero_, SectorSize); });
}

bool InstallSession::WriteAndReadBack(std::int64_t position, std::span<const std::uint8_t> bytes,
                                      std::int64_t blockSize) {
    if (const TransferResult failure = WriteToPlayer(player_, position, bytes, blockSize, Hook())) {
        return Fail(PlayerFailure(*failure, true));
    }
    if (!player_.Flush()) {
        return Fail(FailureOf(PlayerCause(player_.LastError(), true), drive_.Path));
    }
    bool holds = false;
    if (const TransferResult failure =
            PlayerHolds(player_, position, bytes, TransferBlockSize, holds)) {
        return Fail(PlayerFailure(*failure, false));
    }
    if (!holds) {
        return Fail(FailureOf(FailureCause::ReadBackDiffers, drive_.Path, "", position));
    }
    return true;
}

bool InstallSession::SwitchBootTable(const Sector& bootTable) {
    // The disk's own cache may hold what was written so far; it must be on the medium before the
    // player is pointed at it.
    if (!player_.Flush()) {
        return Fail(FailureOf(PlayerCause(player_.LastError(), true), drive_.Path));
    }
    return WriteAndReadBack(FirmwareOffset + static_cast<std::int64_t>(BootTableOffset), bootTable,
                            SectorSize);
}

// The root image is read back and held to the hash its build recorded, the one it was checked
// against before the first write.
bool InstallSession::WriteRootImage() {
    const ProcessMessagesHook hook = Hook();
    if (const TransferResult failure = sorvex::WriteRootImage(
            request_.InstallerPath, {imageStart_, imageEnd_}, player_, hook)) {
        if (failure->Side == TransferSide::File) {
            return Fail(FailureOf(FailureCause::InstallerUnreadable, request_.InstallerPath, "",
                                  failure->Position));
        }
        return Fail(PlayerFailure(*failure, true));
    }
    if (!player_.Flush()) {
        return Fail(FailureOf(PlayerCause(player_.LastError(), true), drive_.Path));
    }
    ContentHash hash;
    const TransferResult failure = ReadPlayerInBlocks(
        player_, LinuxOffset, imageEnd_ - imageStart_, TransferBlockSize, ReadFrom::Disk,
        [&hash](std::int64_t, std::span<const std::uint8_t> block) { hash.Add(block); },
        [this](std::int64_t, std::int64_t) {
            if (callbacks_.ProcessMessages) {
                callbacks_.ProcessMessages();
            }
        });
    if (failure) {
        return Fail(PlayerFailure(*failure, false));
    }
    if (hash.Hex() !=
        (request_.Japanese ? CarriedHashes.JapaneseImage : CarriedHashes.EnglishImage)) {
        return Fail(FailureOf(FailureCause::ReadBackDiffers, drive_.Path, "", LinuxOffset));
    }
    return true;
}

} // namespace sorvex
