// Disk positions throughout; the firmware partition starts at FirmwareOffset in every table the
// installer accepts or writes.
#include "layout/restore_writes.h"

#include "disk/disk_map.h"
#include "disk/firmware_format.h"

#include <algorithm>

namespace sorvex {

namespace {

// Plans a restore without writing anything: PlanRestoreWrites checks the backup's system, chooses
// a place for its copy, then fills in the sectors and stretches to write. Positions are bytes on
// the disk, and stretch ends are exclusive. RoundUp leaves whole multiples alone: with unit 512,
// 1000 gives 1024 and 1024 stays.
constexpr std::int64_t RoundUp(std::int64_t value, std::int64_t unit) {
    return (value + unit - 1) / unit * unit;
}

std::int64_t FirstPartitionEnd(const Sector& sectorZero) {
    const PartitionEntry entry = ReadPartitionEntry(sectorZero, 1);
    return (std::int64_t{entry.firstSector} + entry.sectorCount) * SectorSize;
}

std::int64_t DataEnd(const OwnSystem& system) {
    return FirmwareOffset + system.dataOffset + system.entry.len;
}

} // namespace

RestoreOrderProblem PlanRestoreWrites(const Sector& nowSectorZero,
                                      const std::optional<OwnSystem>& started,
                                      const Sector& backupSectorZero,
                                      const BackupFirmware& backupFirmware, RestoreWrites& writes) {
    OwnSystem original{};
    const std::int64_t table = FirmwareOffset + static_cast<std::int64_t>(BootTableOffset);
    // The head must reach past the boot-table sector, which is copied out of it below.
    if (static_cast<std::int64_t>(backupFirmware.Head.size()) <
            table - FirmwareOffset + SectorSize ||
        CheckBackupSystem(backupFirmware, FirmwareDumpSize, original) != OwnSystemProblem::None) {
        return RestoreOrderProblem::BackupSystemNotWhole;
    }
    // With nothing whole to start there is nothing to preserve, so the live end falls back to the
    // partition's start.
    const std::int64_t liveEnd = started ? DataEnd(*started) : FirmwareOffset;
    writes.SectorZeroFirst = FirstPartitionEnd(backupSectorZero) >= liveEnd;
    // The copy must fit the partition of the table in force while it is started: the backup's if
    // that goes first, else the present one.
    const std::int64_t partitionEnd =
        FirstPartitionEnd(writes.SectorZeroFirst ? backupSectorZero : nowSectorZero);
    const std::int64_t copyLength = RoundUp(original.entry.len, SectorSize);
    // The first sector boundary behind the boot table, the live system and the backup's own
    // system, so the copy overwrites none of them.
    const std::int64_t place =
        RoundUp(std::max({FirmwareOffset + static_cast<std::int64_t>(BootTableOffset) + SectorSize,
                          liveEnd, DataEnd(original)}),
                SectorSize);
    if (place + copyLength > std::min(partitionEnd, PlanEnd)) {
        return RestoreOrderProblem::NoStagingPlace;
    }

    writes.StagingPosition = place;
    writes.StagedSystem = backupFirmware.SystemData;
    std::copy_n(backupFirmware.Head.begin() + static_cast<std::ptrdiff_t>(BootTableOffset),
                SectorSize, writes.OwnBootTable.begin());
    writes.StagedBootTable = writes.OwnBootTable;
    ImageEntry staged = original.entry;
    // The entry's offset counts from the firmware partition, less the version 3 shift, so both
    // come off the disk position.
    staged.devOffset = static_cast<std::uint32_t>(place - FirmwareOffset - Version3DataShift);
    WriteImageEntry(writes.StagedBootTable, 0, staged);
    writes.BootTable = {table, table + SectorSize};
    writes.CopyPlace = {place, place + copyLength};
    // With BootTable and CopyPlace these cover FirmwareOffset to PlanEnd without gap or overlap.
    writes.AroundTheCopy = {
        {FirmwareOffset, table}, {table + SectorSize, place}, {place + copyLength, PlanEnd}};
    return RestoreOrderProblem::None;
}

} // namespace sorvex
