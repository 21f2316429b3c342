// Every volume whose extents lie on the held disk is opened, locked (FSCTL_LOCK_VOLUME, which
// fails while any file on it is open) and dismounted (FSCTL_DISMOUNT_VOLUME), and its handle kept:
// while the lock lives the system mounts nothing there, not even the partition the install is
// about to create. Closing the handles at the end lets the system mount what the new table holds.
#include "platform/drive_volumes.h"
#include "platform/win32/disk_number_win32.h"

#include <algorithm>
#include <utility>
#include <winioctl.h>

namespace sorvex::platform {

struct VolumeLocker {
    static void Keep(HeldVolumes& volumes, HANDLE handle) {
        volumes.handles_.push_back(reinterpret_cast<std::intptr_t>(handle));
    }
};

namespace {

// "E:" where the volume has a drive letter, else its volume name.
std::string NameOf(const std::wstring& volume) {
    wchar_t paths[MAX_PATH + 1] = {};
    DWORD length = 0;
    if (GetVolumePathNamesForVolumeNameW((volume + L"\\").c_str(), paths, MAX_PATH, &length) &&
        paths[0] != L'\0') {
        std::wstring first(paths);
        if (first.size() >= 2 && first[1] == L':') {
            first.resize(2);
        }
        return Narrow(first);
    }
    return Narrow(volume);
}

bool LockAndDismount(HANDLE volume) {
    DWORD returned = 0;
    return DeviceIoControl(volume, FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr) &&
           DeviceIoControl(volume, FSCTL_DISMOUNT_VOLUME, nullptr, 0, nullptr, 0, &returned,
                           nullptr);
}

} // namespace

HeldVolumes::HeldVolumes(HeldVolumes&& other) noexcept
    : handles_(std::exchange(other.handles_, {})) {}

HeldVolumes& HeldVolumes::operator=(HeldVolumes&& other) noexcept {
    if (this != &other) {
        Release();
        handles_ = std::exchange(other.handles_, {});
    }
    return *this;
}

HeldVolumes::~HeldVolumes() {
    Release();
}

void HeldVolumes::Release() {
    for (const std::intptr_t handle : handles_) {
        DWORD returned = 0;
        DeviceIoControl(reinterpret_cast<HANDLE>(handle), FSCTL_UNLOCK_VOLUME, nullptr, 0, nullptr,
                        0, &returned, nullptr);
        CloseHandle(reinterpret_cast<HANDLE>(handle));
    }
    handles_.clear();
}

VolumeHold LockDriveVolumes(File& held) {
    VolumeHold hold;
    const std::optional<DWORD> disk = DiskNumberOf(reinterpret_cast<HANDLE>(held.NativeHandle()));
    if (!disk) {
        return hold;
    }
    wchar_t name[MAX_PATH] = {};
    const HANDLE search = FindFirstVolumeW(name, MAX_PATH);
    if (search == INVALID_HANDLE_VALUE) {
        return hold;
    }
    do {
        std::wstring volume(name);
        if (!volume.empty() && volume.back() == L'\\') {
            volume.pop_back();
        }
        const std::vector<DWORD> disks = DisksOfVolume(volume);
        if (std::find(disks.begin(), disks.end(), *disk) == disks.end()) {
            continue;
        }
        const HANDLE handle =
            CreateFileW(volume.c_str(), GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (handle == INVALID_HANDLE_VALUE || !LockAndDismount(handle)) {
            if (handle != INVALID_HANDLE_VALUE) {
                CloseHandle(handle);
            }
            hold.Refused = NameOf(volume);
            hold.Volumes = HeldVolumes();
            break;
        }
        VolumeLocker::Keep(hold.Volumes, handle);
    } while (FindNextVolumeW(search, name, MAX_PATH));
    FindVolumeClose(search);
    return hold;
}

} // namespace sorvex::platform
