// The check of what a restore would write, made before its first write, as an install's writes are
// checked: the backup's sector 0 and firmware area must be what the player starts from and what it
// has now. A backup's hash has no key, so a file made by hand with a valid hash is held to the same
// rules as any.
#pragma once

#include "disk/firmware_format.h"
#include "disk/sector.h"
#include "layout/backup_firmware.h"
#include "layout/own_system_check.h"
#include "layout/plan_check.h"

#include <cstdint>
#include <string>

namespace sorvex {

enum class RestoreWritesProblem {
    None,
    TableRefused,       // its sector 0 is refused by the plan check of a player's table (Table)
    NoPlayerSignature,  // its sector 0 has no "iPod" at byte 71, so detection would find nothing
    MusicElsewhere,     // its music partition is not where the player has it now
    OtherDiskSignature, // its disk signature (bytes 440 to 443) is not the player's
    OwnSystemNotWhole,  // its firmware partition does not start a whole system (System)
    OtherSystemStarted, // the system its firmware area starts is not the one the backup records
};

struct RestoreWritesCheck {
    RestoreWritesProblem Problem = RestoreWritesProblem::None;
    PlanMismatch Table = PlanMismatch::None;
    OwnSystemProblem System = OwnSystemProblem::None;
};

// Whether two sectors 0 put the music partition (entry 2) at the same place with the same length.
bool SameMusicPartition(const Sector& a, const Sector& b);

// backupSectorZero and the area backupFirmware was gathered from (disk bytes FirmwareOffset to
// PlanEnd) are what the restore writes; recordedSystem the boot-table entry the backup records.
// playerSectorZero and diskLength: the player as it is now. A player that carries the sector 0 an
// install writes has lost its own disk signature; any backup's is taken there.
RestoreWritesCheck CheckRestoreWrites(const Sector& backupSectorZero,
                                      const BackupFirmware& backupFirmware,
                                      const ImageEntry& recordedSystem,
                                      const Sector& playerSectorZero, std::int64_t diskLength);

// One English line naming the rule that failed; empty for None.
std::string RestoreWritesProblemText(const RestoreWritesCheck& check,
                                     const Sector& backupSectorZero,
                                     const Sector& playerSectorZero);

} // namespace sorvex
