// udisks2, the desktop's disk service, over the system bus: unmounting and powering off through it
// lets the desktop know, so it neither mounts the partition again nor warns about a vanished disk;
// and it does for a user, as polkit allows, what only root may do to a disk.
// Where no system bus or no udisks2 runs (a server, a container), every call says Absent and the
// caller does the job through the kernel itself.
#pragma once

#include <optional>
#include <string>

namespace sorvex::platform {

// NotAuthorized: polkit refused, or the user dismissed its dialog. Absent: no system bus, no
// udisks2 on it, or a device it does not know. Refused: any other failure, in udisks2's words.
enum class UdisksAnswer { Done, Busy, NotAuthorized, Refused, Absent };

struct UdisksReply {
    UdisksAnswer Answer = UdisksAnswer::Absent;
    std::string Message; // udisks2's own words when it did not do it
};

// Whether udisks2 answers on the system bus (started there on demand where the bus does that).
bool UdisksAnswers();

// Unmounts the file system on the block device with the kernel name given ("sdb2").
UdisksReply UdisksUnmount(const std::string& blockName);

// Has the kernel read the partition table of the block device with the kernel name given ("sdb")
// again, so that a table just written is the one its partitions follow.
UdisksReply UdisksRescan(const std::string& blockName);

// The drive object behind a block device with the kernel name given ("sdb"), or nothing when
// udisks2 does not run or does not know it.
std::optional<std::string> UdisksDriveOf(const std::string& blockName);

// Ejects the drive's medium, as the desktop's eject button does.
UdisksReply UdisksEject(const std::string& driveObject);

// Powers the drive off: its caches flushed, the medium ejected and the USB port turned off.
UdisksReply UdisksPowerOff(const std::string& driveObject);

} // namespace sorvex::platform
