// Ejecting the player at the end of an install, so that its own screen says it may be unplugged.
#pragma once

#include "platform/file.h"

#include <string>

namespace sorvex::platform {

enum class EjectResult { Ejected, NotADevice, Failed };

struct EjectOutcome {
    EjectResult Result = EjectResult::Failed;
    // Why it failed, in the system's words; empty otherwise.
    std::string Why;
};

// Flushes the drive and ejects it; the held handle is given up (udisks2 wants the drive closed).
// Linux: udisks2's power-off where it runs on the system bus, else the block layer's flush and
// the SCSI eject command through the handle. Windows: IOCTL_STORAGE_EJECT_MEDIA. A disk image is
// only closed.
EjectOutcome EjectDrive(File held);

} // namespace sorvex::platform
