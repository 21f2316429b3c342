// A block device opened by udisks2 (Block.OpenDevice) for a program that runs as the user: udisks2
// opens it as root once polkit has authorised the user, asking for a password where the desktop
// has an authentication agent, and hands the descriptor over.
#pragma once

#include "platform/file.h"
#include "platform/posix/udisks.h"

#include <string>

namespace sorvex::platform {

enum class UdisksAccess {
    Read,                 // detection: shared, read only
    ExclusiveWriteThrough // the install: read and written, O_EXCL, O_DIRECT and O_SYNC
};

struct UdisksOpened {
    UdisksReply Reply; // Done when Device is open
    File Device;
};

// Opens the block device with the kernel name given ("sdb"). Busy: another program holds it
// exclusively or has it mounted (only for ExclusiveWriteThrough).
UdisksOpened UdisksOpenDevice(const std::string& blockName, UdisksAccess access);

} // namespace sorvex::platform
