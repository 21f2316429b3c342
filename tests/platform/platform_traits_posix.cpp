// The platform test's system knowledge on Linux.
#include "tests/platform/platform_traits.h"

#include <filesystem>

namespace sorvex::fixtures {

// Supplies fixed answers for the shared tests: drives have no predictable name, and exclusive
// opens do not affect shared ones.
std::optional<std::string> FixedSystemDrivePath(int) {
    return std::nullopt;
}

std::pair<std::string, platform::OpenError> MakeUnopenable(const std::string& directory) {
    const std::string loop = directory + "/loop";
    // A link to itself exists but leads nowhere, so opening it fails with something other than a
    // missing file.
    std::filesystem::create_symlink(loop, loop);
    return {loop, platform::OpenError::Other};
}

const bool SharedAndExclusiveShutEachOtherOut = false;
const bool UncachedWritesNeedSectorBoundaries = false;
const std::optional<std::filesystem::perms> OwnerExecutableFilePermissions =
    std::filesystem::perms::owner_all;
const bool SystemHasALanguageId = false;

} // namespace sorvex::fixtures
