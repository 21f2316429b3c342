// The backups' place on Linux.
#include "platform/backup_directory.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <unistd.h>

namespace sorvex::platform {

namespace {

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
    const char* setting = std::getenv("SORVEX_BACKUP_DIR");
    if (setting != nullptr && *setting != '\0') {
        return setting;
    }
    if (geteuid() != 0) {
        if (const auto data = AbsoluteSetting("XDG_STATE_HOME")) {
            return (*data / "sorvex-installer" / "backups").string();
        }
        if (const auto home = AbsoluteSetting("HOME")) {
            return (*home / ".local" / "state" / "sorvex-installer" / "backups").string();
        }
    }
    return "/var/lib/sorvex-installer/backups";
}

} // namespace sorvex::platform
