// What Linux's sysfs and mount table say about a block device's partitions and their users, read
// apart from the probing so that it can be checked against made-up trees and tables.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvex::platform {

struct BlockPartition {
    // The kernel's name, which is the device's under /dev ("sdb2").
    std::string Name;
    // Its device number as sysfs and the mount table write it, "MAJOR:MINOR".
    std::string Device;
    // Another block device (device-mapper, RAID) is built on it.
    bool HasHolders = false;

    bool operator==(const BlockPartition&) const = default;
};

// The partitions of the disk whose sysfs directory is given (/sys/dev/block/MAJOR:MINOR), in
// partition-number order; none when the directory cannot be read.
std::vector<BlockPartition> PartitionsIn(const std::string& diskDirectory);

// Whether the device whose sysfs directory is given has holders.
bool HasHolders(const std::string& deviceDirectory);

// Where the device "MAJOR:MINOR" is mounted according to a mountinfo table (its first mount when
// there are several), with the table's octal escapes undone; nothing when it is not mounted.
std::optional<std::string> MountPointIn(std::string_view mountInfo, std::string_view device);

// Every mount point of the device "MAJOR:MINOR" in a mountinfo table, in the table's order (a
// file system mounted twice, or bind-mounted, has to be unmounted at each).
std::vector<std::string> MountPointsIn(std::string_view mountInfo, std::string_view device);

// A field of the mount table or of /proc/swaps with its octal escapes (\ooo for space, tab,
// newline and backslash) undone.
std::string UnescapedMountField(std::string_view field);

// The /dev path of a kernel block device name; sysfs writes "!" where the path has "/".
std::string DevicePathOf(std::string name);

} // namespace sorvex::platform
