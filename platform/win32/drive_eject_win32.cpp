// Ejecting on Windows through the held handle: its buffers flushed, the medium's removal allowed,
// then IOCTL_STORAGE_EJECT_MEDIA, which sends the drive the eject command.
#include "platform/drive_eject.h"
#include "platform/win32/disk_number_win32.h"

#include <winioctl.h>

namespace sorvex::platform {

namespace {

// Ejects the drive behind a held handle and reports a failure in the system's own words.
// EjectDrive first makes sure that the handle is a disk, then flushes, allows removal and ejects,
// in that order. SystemMessage turns the error code of a failed step into text without its closing
// full stop and line break, or into "error N" where the system has no text.
std::string SystemMessage(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message(text != nullptr ? text : L"", length);
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L'.' || message.back() == L' ')) {
        message.pop_back();
    }
    return message.empty() ? "error " + std::to_string(error) : Narrow(message);
}

} // namespace

EjectOutcome EjectDrive(File held) {
    const auto drive = reinterpret_cast<HANDLE>(held.NativeHandle());
    // A drive image has no disk number, so it ends here and gets no device commands.
    if (!DiskNumberOf(drive)) {
        return {EjectResult::NotADevice, ""};
    }
    DWORD returned = 0;
    PREVENT_MEDIA_REMOVAL allow{};
    allow.PreventMediaRemoval = FALSE;
    // Data still in the buffers would be lost with the medium gone, so a failed flush stops the
    // eject.
    if (!FlushFileBuffers(drive)) {
        return {EjectResult::Failed, SystemMessage(GetLastError())};
    }
    // The result is ignored: the eject below decides the outcome.
    DeviceIoControl(drive, IOCTL_STORAGE_MEDIA_REMOVAL, &allow, sizeof allow, nullptr, 0, &returned,
                    nullptr);
    if (!DeviceIoControl(drive, IOCTL_STORAGE_EJECT_MEDIA, nullptr, 0, nullptr, 0, &returned,
                         nullptr)) {
        return {EjectResult::Failed, SystemMessage(GetLastError())};
    }
    return {EjectResult::Ejected, ""};
}

} // namespace sorvex::platform
