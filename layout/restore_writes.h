// The order in which a backup's bytes go back onto a player so that the player starts its own
// system whenever the writing stops. The backup's own system usually lies where the firmware the
// player starts now lies, so it cannot be written there first: a copy of it is written where
// neither lies, one boot-table sector switches the player to the copy, the backup's bytes are
// written around that sector and the copy, one sector switches to the backup's own boot table,
// and the copy's place gets the backup's bytes last. The backup's sector 0 goes first where its
// firmware partition holds everything the player starts meanwhile, and last otherwise.
#pragma once

#include "disk/disk_stretch.h"
#include "disk/sector.h"
#include "layout/backup_firmware.h"
#include "layout/own_system_check.h"

#include <cstdint>
#include <optional>
#include <span>

namespace sorvex {

struct RestoreWrites {
    bool SectorZeroFirst = false;
    std::int64_t StagingPosition = 0;
    // The backup's own system, zero-filled to whole sectors: the SystemData of the BackupFirmware
    // the writes were planned from, which must outlive them.
    std::span<const std::uint8_t> StagedSystem;
    // The backup's boot-table sector with entry 0 pointing at the copy.
    Sector StagedBootTable{};
    // The backup's own boot-table sector, as it is written last but the copy's place.
    Sector OwnBootTable{};
    // The backup's area but its boot-table sector and the copy's place, written while the player
    // starts the copy.
    std::vector<DiskStretch> AroundTheCopy;
    DiskStretch BootTable;
    DiskStretch CopyPlace;
};

enum class RestoreOrderProblem {
    None,
    BackupSystemNotWhole, // the backup's own firmware does not hold a whole system image
    NoStagingPlace,       // no place for the copy that both firmware partitions hold
};

// nowSectorZero and started: the player as it is (started: what it starts now, or nothing when
// it starts nothing whole); backupSectorZero and backupFirmware: what the backup holds of sector 0
// and of disk bytes FirmwareOffset to PlanEnd.
RestoreOrderProblem PlanRestoreWrites(const Sector& nowSectorZero,
                                      const std::optional<OwnSystem>& started,
                                      const Sector& backupSectorZero,
                                      const BackupFirmware& backupFirmware, RestoreWrites& writes);

} // namespace sorvex
