// The disks under the running system on Windows: those of the Windows volume and of the volume
// that holds the installer's own file.
#include "platform/system_disk.h"
#include "platform/win32/disk_number_win32.h"

#include <algorithm>

namespace sorvex::platform {

namespace {

// "\\.\C:" for the volume of a path ("C:\Windows"), or "" for a path without a drive letter.
std::wstring VolumeOf(const std::wstring& path) {
    wchar_t root[MAX_PATH] = {};
    if (!GetVolumePathNameW(path.c_str(), root, MAX_PATH)) {
        return L"";
    }
    std::wstring volume(root);
    if (volume.size() < 2 || volume[1] != L':') {
        return L"";
    }
    return L"\\\\.\\" + volume.substr(0, 2);
}

} // namespace

bool HoldsTheSystem(const std::string& drivePath) {
    const HANDLE drive = CreateFileW(Wide(drivePath).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
    if (drive == INVALID_HANDLE_VALUE) {
        return false;
    }
    const std::optional<DWORD> disk = DiskNumberOf(drive);
    CloseHandle(drive);
    if (!disk) {
        return false;
    }
    wchar_t windows[MAX_PATH] = {};
    wchar_t own[MAX_PATH] = {};
    const UINT windowsLength = GetSystemWindowsDirectoryW(windows, MAX_PATH);
    const DWORD ownLength = GetModuleFileNameW(nullptr, own, MAX_PATH);
    for (const std::wstring& path :
         {std::wstring(windows, windowsLength < MAX_PATH ? windowsLength : 0),
          std::wstring(own, ownLength < MAX_PATH ? ownLength : 0)}) {
        const std::wstring volume = path.empty() ? L"" : VolumeOf(path);
        if (volume.empty()) {
            continue;
        }
        const std::vector<DWORD> disks = DisksOfVolume(volume);
        if (std::find(disks.begin(), disks.end(), *disk) != disks.end()) {
            return true;
        }
    }
    return false;
}

} // namespace sorvex::platform
