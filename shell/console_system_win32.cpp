// On Windows, raw disks need a command prompt run as administrator.
#include "shell/console_system.h"

namespace sorvex {

const char* const DiskRights = "administrator rights";

const char* const NotFoundAdvice =
    "Attach the player and run sorvex-install from a command prompt opened as administrator.";

const char* const TemporaryDirectoryVariable = "TMP";

} // namespace sorvex
