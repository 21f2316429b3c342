// POSIX file names are bytes: the UTF-8 string is the path.
#include "platform/native_path.h"

namespace sorvex::platform {

std::filesystem::path NativePath(const std::string& utf8) {
    return std::filesystem::path(utf8);
}

} // namespace sorvex::platform
