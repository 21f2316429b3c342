// Whether a drive is in use on Windows: a probe with share mode 0 fails with a sharing violation
// while any other handle is open on it, as the installer's own share-mode-0 handle would.
#include "platform/drive_use.h"
#include "platform/win32/disk_number_win32.h"

#include <windows.h>

namespace sorvex::platform {

DriveUse DriveInUse(const std::string& drivePath) {
    const HANDLE probe = CreateFileW(Wide(drivePath).c_str(), GENERIC_READ, 0, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        return {};
    }
    if (GetLastError() == ERROR_SHARING_VIOLATION) {
        return {true, drivePath, ""};
    }
    return {};
}

} // namespace sorvex::platform
