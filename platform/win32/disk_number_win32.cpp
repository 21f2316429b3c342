// Disk numbers from IOCTL_STORAGE_GET_DEVICE_NUMBER and volume extents from
// IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS (a spanned or mirrored volume lies on several disks).
#include "platform/win32/disk_number_win32.h"

#include <winioctl.h>

namespace sorvex::platform {

// Finds which physical disks a handle or a volume lies on, so that callers can match volumes to a
// drive by comparing numbers. DiskNumberOf asks an open handle and gives nothing for a file or for
// a device that is not a disk. DisksOfVolume opens the volume by name for the length of one query.
// Wide and Narrow convert the text that callers pass to and get from the system.
std::optional<DWORD> DiskNumberOf(HANDLE drive) {
    STORAGE_DEVICE_NUMBER number{};
    DWORD returned = 0;
    if (GetFileType(drive) == FILE_TYPE_DISK) {
        BY_HANDLE_FILE_INFORMATION file{};
        // A file on a disk has an index of its own; the drive itself has none.
        if (GetFileInformationByHandle(drive, &file) &&
            (file.nFileIndexHigh != 0 || file.nFileIndexLow != 0)) {
            return std::nullopt;
        }
    }
    // Device numbers are unique only within one device type: a CD-ROM drive can carry the same
    // number as a disk, so the type is checked as well.
    if (!DeviceIoControl(drive, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof number,
                         &returned, nullptr) ||
        number.DeviceType != FILE_DEVICE_DISK) {
        return std::nullopt;
    }
    return number.DeviceNumber;
}

// Gives one entry per extent, so a disk that holds two extents of the volume appears twice. The
// list is empty when the volume cannot be opened or queried.
std::vector<DWORD> DisksOfVolume(const std::wstring& volume) {
    // Access 0 asks for neither reading nor writing, which is enough for this query.
    const HANDLE handle = CreateFileW(volume.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return {};
    }
    // The structure already contains one extent, so 31 more make room for 32.
    std::vector<unsigned char> buffer(sizeof(VOLUME_DISK_EXTENTS) + 31 * sizeof(DISK_EXTENT));
    DWORD returned = 0;
    std::vector<DWORD> disks;
    if (DeviceIoControl(handle, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, buffer.data(),
                        static_cast<DWORD>(buffer.size()), &returned, nullptr)) {
        const auto* extents = reinterpret_cast<const VOLUME_DISK_EXTENTS*>(buffer.data());
        for (DWORD at = 0; at < extents->NumberOfDiskExtents; ++at) {
            disks.push_back(extents->Extents[at].DiskNumber);
        }
    }
    CloseHandle(handle);
    return disks;
}

// The first call measures and the second fills. The empty string returns early because the system
// call rejects a length of 0.
std::wstring Wide(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
    return wide;
}

std::string Narrow(const std::wstring& text) {
    if (text.empty()) {
        return {};
    }
    // The length is passed explicitly, so no terminating null is counted: a lone "é" measures 2
    // bytes here.
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(),
                        length, nullptr, nullptr);
    return narrow;
}

} // namespace sorvex::platform
