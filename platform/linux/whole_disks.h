// Which entries of /sys/block are whole disks that a player could be, and in what order.
#pragma once

#include <string>
#include <vector>

namespace sorvex::platform {

// The names that are whole disks (not loop, ram, zram, dm-, md, sr, nbd or fd devices), sorted.
std::vector<std::string> WholeDisks(std::vector<std::string> blockDeviceNames);

} // namespace sorvex::platform
