// The program's own path and the backups' place on Linux; the default language is a setting file
// here, not an identifier.
#include "platform/backup_directory.h"
#include "platform/own_program.h"
#include "platform/system_language.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace sorvex::platform {

// The installer runs as root, and /var/lib is where a system keeps its programs' lasting state.
std::string BackupDirectory() {
    const char* setting = std::getenv("SORVEX_BACKUP_DIR");
    return setting != nullptr && *setting != '\0' ? std::string(setting)
                                                  : "/var/lib/sorvex-installer/backups";
}

std::string OwnProgramPath() {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

std::optional<std::uint16_t> SystemDefaultLanguageId() {
    return std::nullopt;
}

} // namespace sorvex::platform
