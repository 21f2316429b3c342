// The file systems the system has mounted from a drive, and taking them down before an install: a
// desktop mounts a player's music partition as soon as it is plugged in.
#pragma once

#include <string>
#include <vector>

namespace sorvex::platform {

struct DriveMount {
    // The partition's device path ("/dev/sdb2"), or the drive's own when the whole drive is
    // mounted.
    std::string Partition;
    std::string MountPoint;
    bool operator==(const DriveMount&) const = default;
};

// Every mount of the drive and of its partitions, one per mount point, in partition order. None
// for a disk image, and on Windows, where the volumes are locked and dismounted by the hold.
std::vector<DriveMount> DriveMounts(const std::string& drivePath);

enum class UnmountResult { Unmounted, Busy, Failed };

// Unmounts one mount: through udisks2 where it runs on the system bus, so that the desktop knows
// and does not mount it again; otherwise (or for what udisks2 left) by the system call, never
// lazily, so a file system that is in use stays mounted and is reported busy.
UnmountResult Unmount(const DriveMount& mount);

} // namespace sorvex::platform
