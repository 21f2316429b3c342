// The record that detection fills and every later step opens.
#pragma once

#include <string>

namespace sorvex {

struct PlayerDrive {
    // The physical drive's path: a device, or a disk image when SORVEX_DRIVE_DIR is set.
    std::string Path;
};

} // namespace sorvex
