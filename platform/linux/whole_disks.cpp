// Virtual and optical devices are left out so the drive numbers count only real disks.
#include "platform/linux/whole_disks.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace sorvex::platform {

namespace {
bool IsVirtualOrOptical(std::string_view name) {
    static constexpr std::array<std::string_view, 8> prefixes{"loop", "ram", "zram", "dm-",
                                                              "md",   "sr",  "nbd",  "fd"};
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [name](std::string_view prefix) { return name.starts_with(prefix); });
}
} // namespace

std::vector<std::string> WholeDisks(std::vector<std::string> blockDeviceNames) {
    std::erase_if(blockDeviceNames,
                  [](const std::string& name) { return IsVirtualOrOptical(name); });
    std::sort(blockDeviceNames.begin(), blockDeviceNames.end());
    return blockDeviceNames;
}

} // namespace sorvex::platform
