// A path built from a wide string opens through _wfopen, never through the ANSI code page.
#include "platform/native_path.h"
#include "platform/win32/disk_number_win32.h"

namespace sorvex::platform {

std::filesystem::path NativePath(const std::string& utf8) {
    return std::filesystem::path(Wide(utf8));
}

} // namespace sorvex::platform
