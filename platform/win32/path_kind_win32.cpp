// Windows has no FIFOs, devices or sockets among the names of a folder: a path is a file or a
// folder, or a link (a reparse point, whose own attributes GetFileAttributesW gives) to either.
// What a pipe or a device path names is told when it is opened (OpenOutsideFile).
#include "platform/path_kind.h"
#include "platform/win32/disk_number_win32.h"

#include <windows.h>

namespace sorvex::platform {

namespace {

// ERROR_DIRECTORY: a file stands where a folder of the path should be.
bool NotFound(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
           error == ERROR_DIRECTORY;
}

} // namespace

PathLook LookAtPath(const std::string& path) {
    const std::wstring wide = Wide(path);
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (NotFound(error)) {
            return {PathKind::Missing, "", OpenError::NotFound};
        }
        return {PathKind::Unknown, "",
                error == ERROR_ACCESS_DENIED ? OpenError::Denied : OpenError::Other};
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        // Opened without any access, a link leads to its target: only then is a missing one seen.
        const HANDLE target =
            CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (target == INVALID_HANDLE_VALUE) {
            return NotFound(GetLastError()) ? PathLook{PathKind::DanglingLink, "", OpenError::None}
                                            : PathLook{PathKind::Unknown, "", OpenError::Other};
        }
        BY_HANDLE_FILE_INFORMATION information{};
        if (GetFileInformationByHandle(target, &information)) {
            attributes = information.dwFileAttributes;
        }
        CloseHandle(target);
    }
    return {(attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Folder : PathKind::File, "",
            OpenError::None};
}

} // namespace sorvex::platform
