// The plan shrinks the firmware partition in place and puts Linux between it and the music
// partition, so both must already be where the plan expects them.
#include "layout/plan_check.h"

#include "disk/disk_map.h"

namespace sorvex {

PlanMismatch CheckPlayerTable(const Sector& playerSectorZero, std::int64_t diskSize) {
    if (!HasBootSignature(playerSectorZero)) {
        return PlanMismatch::NoBootSignature;
    }
    if (ReadPartitionEntry(playerSectorZero, 1).firstSector != FirmwareFirstSector) {
        return PlanMismatch::FirmwareNotAtSector63;
    }
    const PartitionEntry music = ReadPartitionEntry(playerSectorZero, 2);
    if (music.firstSector < MusicEarliestSector) {
        return PlanMismatch::MusicTooEarly;
    }
    if (diskSize < 0) {
        return PlanMismatch::DiskSizeUnknown;
    }
    const std::int64_t musicEnd =
        (static_cast<std::int64_t>(music.firstSector) + music.sectorCount) * SectorSize;
    if (musicEnd > diskSize) {
        return PlanMismatch::MusicBeyondDisk;
    }
    return PlanMismatch::None;
}

std::string_view PlanMismatchText(PlanMismatch mismatch) {
    switch (mismatch) {
    case PlanMismatch::None:
        return "The player's partition table fits the plan.";
    case PlanMismatch::NoBootSignature:
        return "The player's first sector carries no partition table.";
    case PlanMismatch::FirmwareNotAtSector63:
        return "The player's firmware partition does not start at sector 63.";
    case PlanMismatch::MusicTooEarly:
        return "The player's music partition starts before sector 80325, where Linux would go.";
    case PlanMismatch::MusicBeyondDisk:
        return "The player's music partition reaches past the end of its disk.";
    case PlanMismatch::DiskSizeUnknown:
        return "The size of the player's disk could not be read.";
    }
    return "";
}

} // namespace sorvex
