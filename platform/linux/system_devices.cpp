// mountinfo: ID, parent, MAJOR:MINOR, root, mount point, options, optional fields up to "-", then
// the file system type and its source. /proc/swaps: a heading, then one area per line with its
// path first, escaped as mount points are.
#include "platform/linux/system_devices.h"

#include "platform/linux/block_device_use.h"

#include <array>
#include <sstream>

namespace sorvex::platform {

namespace {

bool IsSystemMountPoint(const std::string& mountPoint) {
    static constexpr std::array<std::string_view, 4> points{"/", "/boot", "/boot/efi", "/usr"};
    for (const std::string_view point : points) {
        if (mountPoint == point) {
            return true;
        }
    }
    return false;
}

} // namespace

std::vector<SystemMount> SystemMountsIn(std::string_view mountInfo) {
    std::vector<SystemMount> mounts;
    std::istringstream lines{std::string(mountInfo)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string id, parent, number, root, mountPoint, field;
        if (!(fields >> id >> parent >> number >> root >> mountPoint) ||
            !IsSystemMountPoint(UnescapedMountField(mountPoint))) {
            continue;
        }
        while (fields >> field && field != "-") {
        }
        std::string type, source;
        fields >> type >> source;
        mounts.push_back({number, UnescapedMountField(source)});
    }
    return mounts;
}

std::vector<std::string> SwapPathsIn(std::string_view swaps) {
    std::vector<std::string> paths;
    std::istringstream lines{std::string(swaps)};
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string path;
        if (fields >> path) {
            paths.push_back(UnescapedMountField(path));
        }
    }
    return paths;
}

} // namespace sorvex::platform
