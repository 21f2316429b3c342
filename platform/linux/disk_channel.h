// Which way this program reaches a real disk (a block device; disk images are always opened
// directly). As a user, the system's disks are root's: udisks2 opens, rescans and ejects them for
// the user once polkit has authorised it, so the desktop's rules decide who may install. As root,
// or where no udisks2 answers (a server, a rescue system), the program does it all itself.
#pragma once

#include <string>
#include <sys/types.h>

namespace sorvex::platform {

// True where the program does not run as root and udisks2 answers on the system bus.
bool DisksThroughUdisks();

// The kernel's name of the block device with the device number given ("sdb", "loop3p2"), which
// names it in /sys/block and in udisks2; "" where sysfs does not know it.
std::string BlockDeviceName(dev_t device);

} // namespace sorvex::platform
