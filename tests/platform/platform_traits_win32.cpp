// The platform test's system knowledge on Windows.
#include "tests/platform/platform_traits.h"

#include <filesystem>

namespace sorvex::fixtures {

std::optional<std::string> FixedSystemDrivePath(int number) {
    return "\\\\.\\PHYSICALDRIVE" + std::to_string(number);
}

std::pair<std::string, platform::OpenError> MakeUnopenable(const std::string& directory) {
    const std::string folder = directory + "/folder";
    std::filesystem::create_directory(folder);
    return {folder, platform::OpenError::Denied};
}

const bool SharedAndExclusiveShutEachOtherOut = true;
const bool UncachedWritesNeedSectorBoundaries = true;
const std::optional<std::filesystem::perms> OwnerExecutableFilePermissions = std::nullopt;
const bool SystemHasALanguageId = true;

} // namespace sorvex::fixtures
