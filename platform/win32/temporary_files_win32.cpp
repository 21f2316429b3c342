// Work files on Windows, through the wide-character calls so that a temporary directory outside the
// ANSI code page (a user name in Japanese or Cyrillic letters) works; paths are UTF-8 above this
// layer. GetTempPathW gives the user's temporary directory, whose access list already keeps other
// users out; this run's files go into a new directory of their own there, so that giving the
// directory back can never remove the user's temporary directory itself. Unique names inside it
// come from GetTempFileNameW(dir, prefix, 0), which also creates the empty file.
#include "platform/temporary_files.h"
#include "platform/win32/disk_number_win32.h"

#include <windows.h>

namespace sorvex::platform {

namespace {
constexpr DWORD PathRoom = 500;
constexpr int DirectoryAttempts = 100;
} // namespace

std::string TemporaryDirectory() {
    wchar_t path[PathRoom];
    const DWORD length = GetTempPathW(PathRoom, path);
    return length == 0 || length >= PathRoom ? std::string() : Narrow(std::wstring(path, length));
}

std::string CreateWorkDirectory() {
    const std::string root = TemporaryDirectory();
    if (root.empty()) {
        return "";
    }
    const std::string base = root + "sorvex-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(GetTickCount64()) + "-";
    for (int attempt = 0; attempt < DirectoryAttempts; ++attempt) {
        const std::string directory = base + std::to_string(attempt);
        if (CreateDirectoryW(Wide(directory).c_str(), nullptr)) {
            return directory + "\\";
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            return "";
        }
    }
    return "";
}

bool RemoveWorkDirectory(const std::string& directory) {
    return RemoveDirectoryW(Wide(directory).c_str()) != 0;
}

std::string CreateUniqueFile(const std::string& directory, const std::string& prefix) {
    wchar_t name[MAX_PATH];
    if (GetTempFileNameW(Wide(directory).c_str(), Wide(prefix).c_str(), 0, name) == 0) {
        return "";
    }
    return Narrow(name);
}

bool CreateOwnerExecutableFile(const std::string& path) {
    // Windows runs any file it may read; the access list of the work directory keeps it the
    // owner's.
    const HANDLE handle = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(handle);
    return true;
}

std::int64_t FreeSpace(const std::string& directory) {
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(Wide(directory).c_str(), &available, nullptr, nullptr)) {
        return -1;
    }
    return static_cast<std::int64_t>(available.QuadPart);
}

bool RemoveFile(const std::string& path) {
    return DeleteFileW(Wide(path).c_str()) != 0;
}

} // namespace sorvex::platform
