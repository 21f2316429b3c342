// The rules follow the player's start-up: the table first (55 AA, the firmware partition at sector
// 63, nothing the player does not have), then what makes the disk this player's, then the system
// the firmware partition starts, within that partition's own length.
#include "layout/restore_writes_check.h"

#include "disk/boot_sector_template.h"
#include "disk/disk_map.h"
#include "disk/little_endian.h"
#include "layout/boot_sector.h"

#include <cstdio>

namespace sorvex {

namespace {

constexpr std::size_t DiskSignatureOffset = 440;

std::uint32_t DiskSignature(const Sector& sector) {
    return GetLe32(sector, DiskSignatureOffset);
}

// The sector an install writes is the template's but for the music position: its disk signature
// is the template's, the player's own is gone.
bool CarriesInstalledSectorZero(const Sector& sectorZero) {
    return WithMusicPosition(BootSectorTemplate, sectorZero) == sectorZero;
}

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
    return text;
}

} // namespace

bool SameMusicPartition(const Sector& a, const Sector& b) {
    const PartitionEntry first = ReadPartitionEntry(a, 2);
    const PartitionEntry second = ReadPartitionEntry(b, 2);
    return first.firstSector == second.firstSector && first.sectorCount == second.sectorCount;
}

RestoreWritesCheck CheckRestoreWrites(const Sector& backupSectorZero,
                                      const BackupFirmware& backupFirmware,
                                      const ImageEntry& recordedSystem,
                                      const Sector& playerSectorZero, std::int64_t diskLength) {
    RestoreWritesCheck check;
    check.Table = CheckPlayerTable(backupSectorZero, diskLength);
    if (check.Table != PlanMismatch::None) {
        check.Problem = RestoreWritesProblem::TableRefused;
        return check;
    }
    if (!HasPlayerSignature(backupSectorZero)) {
        check.Problem = RestoreWritesProblem::NoPlayerSignature;
        return check;
    }
    if (!SameMusicPartition(backupSectorZero, playerSectorZero)) {
        check.Problem = RestoreWritesProblem::MusicElsewhere;
        return check;
    }
    if (DiskSignature(backupSectorZero) != DiskSignature(playerSectorZero) &&
        !CarriesInstalledSectorZero(playerSectorZero)) {
        check.Problem = RestoreWritesProblem::OtherDiskSignature;
        return check;
    }
    // The player reads its system only from inside the firmware partition the table gives it.
    const PartitionEntry firmware = ReadPartitionEntry(backupSectorZero, 1);
    OwnSystem started{};
    check.System =
        CheckBackupSystem(backupFirmware, std::int64_t{firmware.sectorCount} * SectorSize, started);
    if (check.System != OwnSystemProblem::None) {
        check.Problem = RestoreWritesProblem::OwnSystemNotWhole;
        return check;
    }
    if (started.entry != recordedSystem) {
        check.Problem = RestoreWritesProblem::OtherSystemStarted;
    }
    return check;
}

std::string RestoreWritesProblemText(const RestoreWritesCheck& check,
                                     const Sector& backupSectorZero,
                                     const Sector& playerSectorZero) {
    switch (check.Problem) {
    case RestoreWritesProblem::None:
        return "";
    case RestoreWritesProblem::TableRefused:
        return "the first sector it would write is not one the player starts from: " +
               PlanMismatchText(check.Table, backupSectorZero);
    case RestoreWritesProblem::NoPlayerSignature:
        return "the first sector it would write does not carry the player's signature (\"iPod\" "
               "at byte 71)";
    case RestoreWritesProblem::MusicElsewhere:
        return "the first sector it would write puts the music partition elsewhere than this "
               "player has it";
    case RestoreWritesProblem::OtherDiskSignature:
        return "the first sector it would write carries another disk signature (" +
               Hex(DiskSignature(backupSectorZero)) + ") than this player's (" +
               Hex(DiskSignature(playerSectorZero)) + ")";
    case RestoreWritesProblem::OwnSystemNotWhole:
        return "the firmware it would write does not start a whole system: " +
               std::string(OwnSystemProblemText(check.System));
    case RestoreWritesProblem::OtherSystemStarted:
        return "the firmware it would write starts another system than the one it records";
    }
    return "";
}

} // namespace sorvex
