// The detection test's system knowledge on Linux.
#include "tests/player/system_drives.h"

#include <filesystem>

namespace sorvex::fixtures {

std::shared_ptr<void> MakeRefusedDrive(const std::string& path) {
    std::filesystem::create_symlink(path, path);
    return nullptr;
}

// The test machine's disks are whatever it has; none is known to fail.
std::optional<SystemDrives> KnownSystemDrives() {
    return std::nullopt;
}

} // namespace sorvex::fixtures
