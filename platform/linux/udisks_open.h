// A block device opened by udisks2 (Block.OpenDevice) for a program that runs as the user: udisks2
// opens it as root once polkit has authorised the user, asking for a password where the desktop
// has an authentication agent, and hands the descriptor over.
#pragma once

#include "platform/file.h"
#include "platform/linux/udisks.h"

#include <string>

namespace sorvex::platform {

enum class UdisksAccess {
    Read,           // detection: shared, read only
    ExclusiveUpdate // the install's hold: read and written, O_EXCL and O_DIRECT; not O_SYNC, as
                    // the install flushes (fdatasync) wherever the order of its writes matters
};

struct UdisksOpened {
    UdisksReply Reply; // Done when Device is open
    File Device;
};

// Opens the block device with the kernel name given ("sdb"). Busy: another program holds it
// exclusively or has it mounted (only for ExclusiveUpdate).
UdisksOpened UdisksOpenDevice(const std::string& blockName, UdisksAccess access);

} // namespace sorvex::platform
