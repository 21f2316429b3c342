// The check of a player's own partition table against the plan, made before anything is written.
#pragma once

#include "disk/sector.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace sorvex {

enum class PlanMismatch {
    None,
    NoBootSignature,       // bytes 510 and 511 are not 55 AA
    FirmwareNotAtSector63, // entry 1 does not start at sector 63
    MusicTooEarly,         // entry 2 starts before sector 80,325, inside the Linux partition
    MusicBeyondDisk,       // entry 2 ends past the disk's end
    DiskSizeUnknown,       // the disk's length could not be taken
    ExtendedPartition,     // an entry is an extended partition (type 0x05, 0x0F or 0x85)
    MusicNotFat,           // entry 2 is not of type 0x0B or 0x0C
    ExtraPartition,        // entry 3 or 4 is in use, and not as this installer's Linux partition
    PartitionsOverlap,     // two entries that hold sectors share some
};

// Whether the player's sector 0 describes a disk that the plan fits; diskSize in bytes, -1 when
// unknown. The rules are tried in the order: signature, entry 1 at sector 63, no extended
// partition, entry 2 FAT, entry 2 at or after sector 80,325, disk size known, entry 2 inside the
// disk, entries 3 and 4 empty (or entry 3 this installer's own Linux partition, from an earlier
// install, with entry 4 empty), no overlap.
PlanMismatch CheckPlayerTable(const Sector& playerSectorZero, std::int64_t diskSize);

// One English line saying what the mismatch means to the user.
std::string_view PlanMismatchText(PlanMismatch mismatch);

// The same line with the entry numbers and partition types found in the player's sector 0, where
// they help to tell what is on the disk.
std::string PlanMismatchText(PlanMismatch mismatch, const Sector& playerSectorZero);

} // namespace sorvex
