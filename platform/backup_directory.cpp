// The setting is read here on both systems; only the system's own place differs.
#include "platform/backup_directory.h"

#include <cstdlib>

namespace sorvex::platform {

std::string BackupDirectory() {
    const char* setting = std::getenv("SORVEX_BACKUP_DIR");
    return setting != nullptr && *setting != '\0' ? std::string(setting) : SystemBackupDirectory();
}

} // namespace sorvex::platform
