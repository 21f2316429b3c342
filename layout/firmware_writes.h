// The order in which the new firmware reaches the player so that the player starts its own system
// whenever the writing stops. The player boots what boot-table entry 0 describes, and that entry
// lies in one sector, which one write replaces whole. So the new master image is first written as
// a complete copy in a place that neither the old firmware nor the new one uses; one sector
// switches the player to that copy; the new firmware is then written in its final place around
// the boot-table sector; one sector switches the player to it. Until each switch, the entry in
// force describes bytes that are whole on the disk.
#pragma once

#include "disk/sector.h"
#include "layout/own_system_check.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace sorvex {

struct FirmwareWrites {
    // The new firmware as it goes to the firmware partition: zero-filled to whole transfer blocks.
    std::vector<std::uint8_t> Firmware;
    // Where the staged copy's first byte lies on the disk, and the copy: the new master image's
    // data, its loader table moved with it, zero-filled to whole sectors.
    std::int64_t StagingPosition = 0;
    std::vector<std::uint8_t> StagedCopy;
    // The boot-table sector that starts the staged copy; Firmware holds the one that starts the
    // final firmware.
    Sector StagedBootTable{};
};

enum class WriteOrderProblem {
    None,
    NotAFirmware,   // the new firmware's master image or loader table is not where it must be
    NoStagingPlace, // the old firmware partition holds no place for the copy that is unused by
                    // both firmwares and overwritten later or left unread
};

// Plans the writes. sectorZero: the player's table as it stands (its entry 1 is the firmware
// partition the player boots from until the new table is written, last); ownSystem: the old
// firmware's image 0, which the player starts until the first switch; newFirmware: the checked
// new firmware; rootImageLength: the bytes the root image will write from the Linux partition's
// start. The staged copy goes where the root image will cover it, so the disk ends byte for byte
// as if the firmware had been written straight; where the old partition does not reach there (a
// player installed before), it goes behind both firmwares inside the firmware partition.
WriteOrderProblem PlanFirmwareWrites(const Sector& sectorZero, const OwnSystem& ownSystem,
                                     std::span<const std::uint8_t> newFirmware,
                                     std::int64_t rootImageLength, FirmwareWrites& writes);

// Where on the disk the staged copy of a new firmware goes (PlanFirmwareWrites' rule), for a
// firmware of firmwareLength bytes whose master image is masterLength bytes long; -1 when there
// is no such place.
std::int64_t StagingPlace(const Sector& sectorZero, const OwnSystem& ownSystem,
                          std::int64_t firmwareLength, std::int64_t masterLength,
                          std::int64_t rootImageLength);

// One English line saying why no safe order exists.
std::string_view WriteOrderProblemText(WriteOrderProblem problem);

} // namespace sorvex
