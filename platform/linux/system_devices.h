// Which devices the running system lives on, as the mount table and the swap list say, read apart
// from the probing so that it can be checked against made-up tables.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sorvex::platform {

struct SystemMount {
    std::string Device; // "MAJOR:MINOR" as the table gives it (for some file systems an anonymous
                        // number, so the source counts too)
    std::string Source; // the mounted device's path, "/dev/sda2"
    bool operator==(const SystemMount&) const = default;
};

// The mounts at /, /boot, /boot/efi and /usr in a mountinfo table.
std::vector<SystemMount> SystemMountsIn(std::string_view mountInfo);

// The active swap areas' paths in /proc/swaps (a partition or a file).
std::vector<std::string> SwapPathsIn(std::string_view swaps);

} // namespace sorvex::platform
