// The whole disks that udisks2 knows, for a program that runs as the user and may not read the
// system's disks itself: udisks2 tells every user which there are, without authorisation.
#pragma once

#include "platform/linux/udisks.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sorvex::platform {

struct UdisksDisk {
    std::string Device; // "/dev/sdb"
    std::string Drive;  // udisks2's drive object, empty where there is none (a loop device)
    std::uint64_t Size; // bytes
    // udisks2's word that the disk belongs to the machine rather than to its user (not removable,
    // not on USB); a user opening one is asked for an administrator's password.
    bool System = true;
};

struct UdisksDisks {
    UdisksReply Reply; // Done when Disks is the list
    std::vector<UdisksDisk> Disks;
};

// Every block device that is no partition and holds a medium, in no particular order.
UdisksDisks UdisksWholeDisks();

} // namespace sorvex::platform
