// The backups' place on Linux.
#include "platform/backup_directory.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace sorvex::platform {

namespace {

constexpr char SystemBackupDirectory[] = "/var/lib/sorvex-installer/backups";

// A folder named by SORVEX_BACKUP_DIR, or nothing.
const char* NamedBackupDirectory() {
    const char* setting = std::getenv("SORVEX_BACKUP_DIR");
    return setting != nullptr && *setting != '\0' ? setting : nullptr;
}

// An absolute path from the environment, or nothing: a relative one would depend on where the
// program was started, which the XDG rules say to ignore.
std::optional<std::filesystem::path> AbsoluteSetting(const char* name) {
    const char* setting = std::getenv(name);
    if (setting == nullptr || *setting != '/') {
        return std::nullopt;
    }
    return std::filesystem::path(setting);
}

} // namespace

// As root, /var/lib is where a system keeps its programs' lasting state. A user (whose disks
// udisks2 opens) cannot write there: the user's own state folder keeps them instead.
std::string BackupDirectory() {
    if (const char* named = NamedBackupDirectory()) {
        return named;
    }
    if (geteuid() != 0) {
        if (const auto data = AbsoluteSetting("XDG_STATE_HOME")) {
            return (*data / "sorvex-installer" / "backups").string();
        }
        if (const auto home = AbsoluteSetting("HOME")) {
            return (*home / ".local" / "state" / "sorvex-installer" / "backups").string();
        }
    }
    return SystemBackupDirectory;
}

// A player installed as root keeps its backup in the system's folder, where the same user's later
// run must still find it. A folder that SORVEX_BACKUP_DIR names is the only one read.
std::vector<std::string> BackupDirectoriesToRead() {
    const std::string own = BackupDirectory();
    if (NamedBackupDirectory() != nullptr || own == SystemBackupDirectory) {
        return {own};
    }
    return {own, SystemBackupDirectory};
}

} // namespace sorvex::platform
