// Physical drive N on Linux: the N-th whole disk of /sys/block, or an image in the drive directory.
// A program that runs as the user counts only the disks that udisks2 holds to be the user's own
// (removable, or on USB, as a player is): detection opens each through udisks2, and opening one of
// the machine's own disks would ask for an administrator's password on a machine without a player.
#include "platform/drive_directory.h"
#include "platform/drives.h"
#include "platform/linux/disk_channel.h"
#include "platform/linux/udisks_disks.h"
#include "platform/linux/whole_disks.h"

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

std::vector<std::string> UsersDiskNames() {
    std::vector<std::string> names;
    for (const UdisksDisk& disk : UdisksWholeDisks().Disks) {
        if (!disk.System) {
            names.push_back(std::filesystem::path(disk.Device).filename().string());
        }
    }
    return names;
}
} // namespace

std::string PhysicalDrivePath(int number) {
    if (const auto directory = DriveDirectory()) {
        return DriveImagePath(*directory, number);
    }
    const std::vector<std::string> disks =
        WholeDisks(DisksThroughUdisks() ? UsersDiskNames() : BlockDeviceNames());
    // Past the last disk the path is empty, which no open finds.
    if (number < 0 || static_cast<std::size_t>(number) >= disks.size()) {
        return "";
    }
    return "/dev/" + disks[static_cast<std::size_t>(number)];
}

} // namespace sorvex::platform
