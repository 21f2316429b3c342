// The disks under the running system on Linux: every device that /, /boot, /usr, active swap or
// the installer's own file lives on, followed down through device-mapper and RAID ("slaves") and
// up from a partition to its disk in sysfs.
#include "platform/linux/system_devices.h"
#include "platform/system_disk.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <system_error>

namespace sorvex::platform {

namespace {

std::string Text(const char* path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string DeviceNumber(dev_t device) {
    return std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

std::string FirstLine(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The whole disks beneath a device, by device number.
void AddDisksUnder(const std::string& device, std::set<std::string>& disks, int depth = 0) {
    std::error_code error;
    std::filesystem::path directory = std::filesystem::canonical("/sys/dev/block/" + device, error);
    if (error || depth > 8) {
        return;
    }
    if (std::filesystem::exists(directory / "partition", error)) {
        directory = directory.parent_path();
    }
    disks.insert(FirstLine(directory / "dev"));
    for (const auto& slave : std::filesystem::directory_iterator(directory / "slaves", error)) {
        AddDisksUnder(FirstLine(slave.path() / "dev"), disks, depth + 1);
    }
}

// A path's own device: the block device itself, or the device its file lives on.
void AddDisksOf(const std::string& path, std::set<std::string>& disks) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        return;
    }
    AddDisksUnder(DeviceNumber(S_ISBLK(status.st_mode) ? status.st_rdev : status.st_dev), disks);
}

std::set<std::string> SystemDisks() {
    std::set<std::string> disks;
    for (const SystemMount& mount : SystemMountsIn(Text("/proc/self/mountinfo"))) {
        AddDisksUnder(mount.Device, disks);
        if (mount.Source.starts_with("/dev/")) {
            AddDisksOf(mount.Source, disks);
        }
    }
    for (const std::string& swap : SwapPathsIn(Text("/proc/swaps"))) {
        AddDisksOf(swap, disks);
    }
    AddDisksOf("/proc/self/exe", disks);
    return disks;
}

} // namespace

bool HoldsTheSystem(const std::string& drivePath) {
    struct stat status {};
    if (stat(drivePath.c_str(), &status) != 0 || !S_ISBLK(status.st_mode)) {
        return false;
    }
    return SystemDisks().count(DeviceNumber(status.st_rdev)) != 0;
}

} // namespace sorvex::platform
