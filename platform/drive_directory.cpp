// The drive directory is read from the environment the same way on every platform.
#include "platform/drive_directory.h"

#include <cstdlib>

namespace sorvex::platform {

std::optional<std::string> DriveDirectory() {
    const char* directory = std::getenv("SORVEX_DRIVE_DIR");
    if (directory == nullptr || *directory == '\0') {
        return std::nullopt;
    }
    return std::string(directory);
}

std::string DriveImagePath(const std::string& directory, int number) {
    return directory + "/drive" + std::to_string(number) + ".img";
}

} // namespace sorvex::platform
