// The check of a player's own partition table against the plan, made before anything is written.
#pragma once

#include "disk/sector.h"

#include <cstdint>
#include <string_view>

namespace sorvex {

enum class PlanMismatch {
    None,
    NoBootSignature,       // bytes 510 and 511 are not 55 AA
    FirmwareNotAtSector63, // entry 1 does not start at sector 63
    MusicTooEarly,         // entry 2 starts before sector 80,325, inside the Linux partition
    MusicBeyondDisk,       // entry 2 ends past the disk's end
    DiskSizeUnknown,       // the disk's length could not be taken
};

// Whether the player's sector 0 describes a disk that the plan fits; diskSize in bytes, -1 when
// unknown.
PlanMismatch CheckPlayerTable(const Sector& playerSectorZero, std::int64_t diskSize);

// One English line saying what the mismatch means to the user.
std::string_view PlanMismatchText(PlanMismatch mismatch);

} // namespace sorvex
