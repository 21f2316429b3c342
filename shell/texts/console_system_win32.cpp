// On Windows, raw disks need a command prompt run as administrator. That prompt has no command
// substitution, and between double quotes it takes blanks, "&", "|", "<", ">", "(", ")" and "^"
// literally; a path cannot hold a double quote. Unlike in the tool's script, "%" is not doubled:
// typed at the prompt, "%%" stays two.
#include "shell/texts/console_system.h"

namespace sorvex {

const char* const DiskRights = "administrator rights";

const char* const DiskAccess = "Reading and writing disks needs administrator rights.";

const char* const OtherBackupFolders = "";

const char* const NotFoundRights = " from a command prompt opened as administrator";

const char* const TemporaryDirectoryVariable = "TMP";

std::string CommandLineWord(const std::string& path) {
    return "\"" + path + "\"";
}

} // namespace sorvex
