// The record that detection fills and the install session holds on to.
#pragma once

#include "disk/sector.h"
#include "platform/file.h"

#include <cstdint>
#include <string>

namespace sorvex {

struct PlayerDrive {
    // The physical drive's path: a device, or a disk image when SORVEX_DRIVE_DIR is set.
    std::string Path;
    // What detection found behind the path: which disk it was, its length and its first sector,
    // so that an install can make sure it writes the disk that was checked and shown.
    platform::FileIdentity Identity;
    std::int64_t Length = -1;
    Sector SectorZero{};
};

} // namespace sorvex
