// How large a kernel the new firmware can carry on this player. The firmware partition holds the
// player's own system, the kernel and the loader, and the power-cut-safe order needs room for a
// staged copy of the new firmware's master image as well (under the root image about to be
// written, or behind the firmwares in the partition). The room is known before the firmware tool
// runs, so that a kernel too large is refused with the room it may take rather than by a tool
// that failed.
#pragma once

#include "disk/sector.h"
#include "layout/own_system_check.h"

#include <cstdint>

namespace sorvex {

// The new firmware's length and its master image's, as the firmware tool lays out the player's
// own system, then the kernel, then the loader, each on a sector boundary.
struct NewFirmwareSize {
    std::int64_t FirmwareLength = 0;
    std::int64_t MasterLength = 0;
};
NewFirmwareSize PredictNewFirmware(std::int64_t ownSystemLength, std::int64_t kernelLength,
                                   std::int64_t loaderLength);

// The largest kernel, in bytes, for which the new firmware fits its partition and its staged copy
// has a place; negative when not even an empty kernel fits. started: the image the player starts
// now; rootImageLength: the bytes the root image writes (0 when the Linux partition is kept).
std::int64_t KernelRoom(const Sector& sectorZero, const OwnSystem& started,
                        std::int64_t ownSystemLength, std::int64_t loaderLength,
                        std::int64_t rootImageLength);

} // namespace sorvex
