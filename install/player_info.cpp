// The player is read the way a restore first looks at it, shared with the system: what it starts
// (ReadStartedArea, so that a player left by a cut install is seen as it is), then this installer's
// firmware told by the loader it carries, as an install tells it.
#include "install/player_info.h"

#include "disk/disk_map.h"
#include "install/started_area.h"
#include "layout/installed_firmware.h"
#include "layout/own_system_check.h"
#include "payload/catalogue/payload_store.h"
#include "platform/backup_directory.h"
#include "platform/file.h"
#include "platform/sha256.h"
#include "player/transfers.h"

#include <algorithm>
#include <iterator>

namespace sorvex {

namespace {

// The entry an install looks at for the Linux partition of its own table.
constexpr int InstalledLinuxEntry = 3;

// The subspan is not bounds-checked, so the image's dataOffset and length must lie inside area.
// The one caller passes an image that LoaderTableImage found in that same area.
KernelInfo KernelOf(std::span<const std::uint8_t> area, const OwnSystem& kernel) {
    platform::Sha256 hash;
    hash.Add(area.subspan(static_cast<std::size_t>(kernel.dataOffset), kernel.entry.len));
    return {kernel.entry.len, hash.Hex()};
}

// The firmware, its images, and the own system's entry that backups are matched by.
void ReadFirmware(PlayerInfo& info, platform::File& player, const PlayerDrive& drive,
                  ImageEntry& matchedBy, bool& startsWhole) {
    std::vector<std::uint8_t> area;
    OwnSystem started{};
    OwnSystemProblem problem = OwnSystemProblem::None;
    // Two outcomes end the look here: a failed read, kept in ReadFailure, which also makes
    // ReadPlayerInfo return early, and a readable area that starts no whole system, which leaves
    // ReadFailure empty, so the Linux partition and the backups are still looked at.
    info.ReadFailure = ReadStartedArea(player, area, started, problem, {});
    startsWhole = !info.ReadFailure && problem == OwnSystemProblem::None;
    if (!startsWhole) {
        return;
    }
    // This holds unless the loader below turns out to be this installer's. Then the started entry
    // describes the loader's firmware, while backups are matched by the player's own system inside
    // it, so the inner entry replaces this one.
    matchedBy = started.entry;
    const std::vector<std::uint8_t> loader = DecodedLoader();
    if (const std::optional<OwnSystem> inside = SystemInsideOurFirmware(area, started, loader)) {
        info.Firmware = FirmwareKind::ThisInstallers;
        info.OwnSystem = inside->entry;
        matchedBy = inside->entry;
        // A missing image 1 leaves Kernel empty and changes nothing else: the firmware still
        // counts as this installer's.
        if (const std::optional<OwnSystem> kernel = LoaderTableImage(area, started, 1)) {
            info.Kernel = KernelOf(area, *kernel);
        }
        const std::int64_t loaderLength = LoaderLength(started);
        info.Loader = {loaderLength, loaderLength == static_cast<std::int64_t>(loader.size())};
    } else if (ReadPartitionEntry(drive.SectorZero, InstalledLinuxEntry).type !=
               PartitionTypeLinux) {
        // With a Linux partition in entry 3 this branch is not taken: Firmware stays Neither and
        // OwnSystem empty, yet matchedBy keeps the started entry, so backups can still be matched.
        info.Firmware = FirmwareKind::PlayersOwn;
        info.OwnSystem = started.entry;
    }
}

void ReadLinuxPartition(PlayerInfo& info, platform::File& player) {
    const auto entry =
        std::find_if(info.Table.begin(), info.Table.end(),
                     [](const PartitionEntry& e) { return e.type == PartitionTypeLinux; });
    if (entry == info.Table.end()) {
        return;
    }
    // Set before the superblock is looked for, so the partition is still reported when the reading
    // below gives up. Entries count from 1: a match at index 2 of the table becomes Entry 3.
    info.LinuxPartition = LinuxPartitionInfo{static_cast<int>(entry - info.Table.begin()) + 1, {}};
    // Widened before the multiplication: with sectors of 512 bytes, first sector 8388608 lies at
    // byte 4294967296, which 32 bits cannot hold.
    const std::int64_t start = std::int64_t{entry->firstSector} * SectorSize;
    std::vector<std::uint8_t> head(ExtSuperblockOffset + ExtSuperblockSize);
    // A partition that begins too near the end, or past it, is a matter of the table and not a
    // failed read, so ReadFailure stays empty.
    if (start + static_cast<std::int64_t>(head.size()) > info.DiskLength) {
        return;
    }
    if (TransferResult failure = ReadFromPlayer(player, start, head, SectorSize)) {
        info.ReadFailure = failure;
        return;
    }
    info.LinuxPartition->Superblock = ReadExtSuperblock(head);
}

} // namespace

PlayerInfo ReadPlayerInfo(const PlayerDrive& drive) {
    PlayerInfo info;
    info.Path = drive.Path;
    info.DiskLength = drive.Length;
    // The table comes from the sector 0 that detection already read, so it is filled in even when
    // the drive cannot be opened below.
    for (int entry = 1; entry <= 4; ++entry) {
        info.Table[static_cast<std::size_t>(entry - 1)] =
            ReadPartitionEntry(drive.SectorZero, entry);
    }
    platform::OpenResult opened = platform::OpenForSharedRead(drive.Path);
    if (opened.error != platform::OpenError::None) {
        info.ReadFailure =
            TransferFailure{TransferSide::Player, TransferAction::Open, opened.error};
        return info;
    }
    ImageEntry matchedBy{};
    bool startsWhole = false;
    ReadFirmware(info, opened.file, drive, matchedBy, startsWhole);
    if (info.ReadFailure) {
        return info;
    }
    // Unlike a failure in ReadFirmware, one in here does not end the work: the backups are matched
    // by what ReadFirmware found, which is complete by now.
    ReadLinuxPartition(info, opened.file);
    const KeptBackupFolders kept = ListKeptBackupFolders(platform::BackupDirectoriesToRead());
    for (const KeptBackupList& list : kept.Folders) {
        info.BackupFolders.push_back(list.Folder);
    }
    // When nothing whole is started, matchedBy is still all zero; startsWhole tells the matching
    // below whether that entry means anything.
    const PlayerNow player{drive.Length, drive.SectorZero, matchedBy};
    // copy_if keeps the order of kept.Backups, so the order shown is the one the folder listing
    // gave.
    std::copy_if(kept.Backups.begin(), kept.Backups.end(), std::back_inserter(info.Backups),
                 [&](const KeptBackup& backup) {
                     return MatchBackupToRestore(backup.Identity, player, startsWhole) ==
                            BackupMismatch::None;
                 });
    return info;
}

} // namespace sorvex
