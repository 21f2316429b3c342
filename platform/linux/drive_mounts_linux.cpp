// A drive's mounts on Linux, found by device number in /proc/self/mountinfo (the names under /dev
// that a desktop mounts through can be links), and taken down one mount point at a time.
#include "platform/drive_mounts.h"
#include "platform/linux/block_device_use.h"
#include "platform/linux/udisks.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace sorvex::platform {

namespace {

std::string MountTable() {
    std::ifstream in("/proc/self/mountinfo");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string DeviceNumber(dev_t device) {
    return std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

bool StillMounted(const std::string& partition, const std::string& mountPoint) {
    struct stat status {};
    if (stat(partition.c_str(), &status) != 0 || !S_ISBLK(status.st_mode)) {
        return false;
    }
    for (const std::string& point : MountPointsIn(MountTable(), DeviceNumber(status.st_rdev))) {
        if (point == mountPoint) {
            return true;
        }
    }
    return false;
}

} // namespace

std::vector<DriveMount> DriveMounts(const std::string& drivePath) {
    struct stat status {};
    if (stat(drivePath.c_str(), &status) != 0 || !S_ISBLK(status.st_mode)) {
        return {};
    }
    const std::string disk = DeviceNumber(status.st_rdev);
    const std::string mounts = MountTable();
    std::vector<DriveMount> found;
    for (const std::string& point : MountPointsIn(mounts, disk)) {
        found.push_back({drivePath, point});
    }
    for (const BlockPartition& partition : PartitionsIn("/sys/dev/block/" + disk)) {
        for (const std::string& point : MountPointsIn(mounts, partition.Device)) {
            found.push_back({DevicePathOf(partition.Name), point});
        }
    }
    return found;
}

UnmountResult Unmount(const DriveMount& mount) {
    const std::string name = mount.Partition.substr(mount.Partition.rfind('/') + 1);
    const UdisksReply reply = UdisksUnmount(name);
    if (reply.Answer == UdisksAnswer::Busy) {
        return UnmountResult::Busy;
    }
    // udisks2 unmounts the file system where it mounted it; a second mount point is left to us.
    if (!StillMounted(mount.Partition, mount.MountPoint)) {
        return UnmountResult::Unmounted;
    }
    if (umount2(mount.MountPoint.c_str(), UMOUNT_NOFOLLOW) == 0) {
        return UnmountResult::Unmounted;
    }
    return errno == EBUSY ? UnmountResult::Busy : UnmountResult::Failed;
}

} // namespace sorvex::platform
