// Whether a drive holds the running system, which the installer never offers to write whatever its
// first sector says.
#pragma once

#include <string>

namespace sorvex::platform {

// True for a disk that holds a mounted system file system (/, /boot, /usr; on Windows the system
// volume), active swap, or the installer's own program file, directly or beneath a device-mapper
// or RAID device. A disk image is never the system's.
bool HoldsTheSystem(const std::string& drivePath);

} // namespace sorvex::platform
