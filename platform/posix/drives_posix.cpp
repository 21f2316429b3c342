// Physical drive N on Linux: the N-th whole disk of /sys/block, or an image in the drive directory.
#include "platform/drive_directory.h"
#include "platform/drives.h"
#include "platform/posix/whole_disks.h"

#include <filesystem>
#include <system_error>

namespace sorvex::platform {

namespace {
std::vector<std::string> BlockDeviceNames() {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/block", error)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}
} // namespace

std::string PhysicalDrivePath(int number) {
    if (const auto directory = DriveDirectory()) {
        return DriveImagePath(*directory, number);
    }
    const std::vector<std::string> disks = WholeDisks(BlockDeviceNames());
    // Past the last disk the path is empty, which no open finds.
    if (number < 0 || static_cast<std::size_t>(number) >= disks.size()) {
        return "";
    }
    return "/dev/" + disks[static_cast<std::size_t>(number)];
}

} // namespace sorvex::platform
