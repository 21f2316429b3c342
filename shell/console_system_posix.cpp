// On Linux, raw disks need root, and a mounted music partition keeps the player from being used.
#include "shell/console_system.h"

namespace sorvex {

const char* const DiskRights = "root rights";

const char* const NotFoundAdvice =
    "Attach the player, unmount its music partition, and run sorvex-install as root.";

const char* const TemporaryDirectoryVariable = "TMPDIR";

} // namespace sorvex
