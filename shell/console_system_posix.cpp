// On Linux, raw disks need root, and a mounted music partition keeps the player from being used.
// A command line pasted into the user's shell is read as the tool's script is.
#include "shell/console_system.h"
#include "work/tool_script.h"

namespace sorvex {

const char* const DiskRights = "root rights";

const char* const NotFoundAdvice =
    "Attach the player, unmount its music partition, and run sorvex-install as root.";

const char* const TemporaryDirectoryVariable = "TMPDIR";

std::string CommandLineWord(const std::string& path) {
    return QuotedForScript(path).value();
}

} // namespace sorvex
