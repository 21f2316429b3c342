// Whether another program has a drive or one of its partitions in use, asked before the installer
// offers to write it. Only looks; keeps nothing open.
#pragma once

#include <string>

namespace sorvex::platform {

struct DriveUse {
    bool InUse = false;
    // What is in use: the partition's device path ("/dev/sdb2"), or the drive's own path when the
    // whole drive (or a disk image) is held.
    std::string What;
    // Where it is mounted; empty when it is only held open.
    std::string MountPoint;
};

// A mounted partition is reported before one that is only held. Whether a drive is held is
// probed by opening it: a drive that cannot be opened (no rights, no such path) counts as not held,
// and the opens that follow report why themselves; mounts show on Linux without any right to the
// drive. On Windows the probe is a share-mode-0 open, which any handle still open on the drive
// refuses, the caller's own included: close detection's handle first.
DriveUse DriveInUse(const std::string& drivePath);

} // namespace sorvex::platform
