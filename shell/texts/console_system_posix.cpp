// On Linux, a user's program reaches the player through udisks2, once polkit consents, and root
// opens it itself where udisks2 does not run; the program unmounts the music partition on its own.
// A command line pasted into the user's shell is read as the tool's script is.
#include "shell/texts/console_system.h"
#include "work/tool_script.h"

namespace sorvex {

const char* const DiskRights = "root rights";

const char* const DiskAccess =
    "Reading and writing disks takes udisks2 and the password polkit asks\n"
    "for, or root rights where udisks2 does not run.";

const char* const OtherBackupFolders =
    "Without it, a run as a user also reads those kept as root, in\n"
    "/var/lib/sorvex-installer/backups.\n";

const char* const NotFoundRights = " (as root where udisks2 does not run)";

const char* const TemporaryDirectoryVariable = "TMPDIR";

std::string CommandLineWord(const std::string& path) {
    return QuotedForScript(path).value();
}

} // namespace sorvex
