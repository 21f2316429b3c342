// Files and drives on Windows through CreateFileW (paths are UTF-8 above this layer), with the
// share modes, dispositions and flags the installer has always used: shared reading for detection
// and lengths; share mode 0 for the transfers; FILE_FLAG_NO_BUFFERING for every handle that is
// written, without FILE_FLAG_WRITE_THROUGH: the caller's FlushFileBuffers at each point where the
// order of writes matters makes them durable, where a write-through per block cost a flush each.
#include "platform/file.h"
#include "platform/win32/disk_number_win32.h"
#include "platform/write_fault.h"

#include <algorithm>
#include <windows.h>
#include <winioctl.h>

namespace sorvex::platform {

struct Opener {
    static File Adopt(HANDLE handle) { return File(reinterpret_cast<std::intptr_t>(handle)); }
    static std::intptr_t HandleOf(const File& file) { return file.handle_; }
};

namespace {

// Uncached transfers must start, end and sit in memory on sector boundaries. Wine does not
// enforce this, so it is checked here, where a test under Wine sees it as Windows would.
constexpr std::uint64_t SectorBytes = 512;

HANDLE Native(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

OpenError ErrorOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return OpenError::NotFound;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return OpenError::Busy;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return OpenError::Denied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return OpenError::NoSpace;
    default:
        return OpenError::Other;
    }
}

OpenResult Open(const std::string& path, DWORD access, DWORD sharing, DWORD disposition,
                DWORD flags) {
    const HANDLE handle =
        CreateFileW(Wide(path).c_str(), access, sharing, nullptr, disposition, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return {File(), ErrorOf(GetLastError())};
    }
    return {Opener::Adopt(handle), OpenError::None};
}

OVERLAPPED At(std::uint64_t position) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(position & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(position >> 32);
    return where;
}

bool SectorAligned(std::int64_t position, std::span<const std::uint8_t> from) {
    return static_cast<std::uint64_t>(position) % SectorBytes == 0 &&
           from.size() % SectorBytes == 0 &&
           reinterpret_cast<std::uintptr_t>(from.data()) % SectorBytes == 0;
}

// One piece at most this long per call, so the count always fits a DWORD.
constexpr std::size_t LargestPiece = 1u << 30;

} // namespace

bool File::Failed() {
    lastError_ = ErrorOf(GetLastError());
    return false;
}

void File::Close() {
    if (IsOpen()) {
        CloseHandle(Native(handle_));
        handle_ = InvalidHandle;
    }
}

std::int64_t File::ReadAt(std::int64_t position, std::span<std::uint8_t> into) {
    std::size_t done = 0;
    while (done < into.size()) {
        OVERLAPPED where = At(static_cast<std::uint64_t>(position) + done);
        const DWORD wanted = static_cast<DWORD>(std::min(into.size() - done, LargestPiece));
        DWORD count = 0;
        if (!ReadFile(Native(handle_), into.data() + done, wanted, &count, &where)) {
            if (GetLastError() == ERROR_HANDLE_EOF) {
                break;
            }
            Failed();
            return -1;
        }
        if (count == 0) {
            break;
        }
        done += count;
    }
    return static_cast<std::int64_t>(done);
}

// The held player bypasses the cache for reads as well, so every read is one from the disk.
std::int64_t File::ReadFromDiskAt(std::int64_t position, std::span<std::uint8_t> into) {
    return ReadAt(position, into);
}

bool File::WriteAt(std::int64_t position, std::span<const std::uint8_t> from) {
    if (WriteFaultFires(position, from.size()) || !SectorAligned(position, from)) {
        lastError_ = OpenError::Other;
        return false;
    }
    std::size_t done = 0;
    while (done < from.size()) {
        OVERLAPPED where = At(static_cast<std::uint64_t>(position) + done);
        const DWORD wanted = static_cast<DWORD>(std::min(from.size() - done, LargestPiece));
        DWORD count = 0;
        if (!WriteFile(Native(handle_), from.data() + done, wanted, &count, &where)) {
            return Failed();
        }
        if (count == 0) {
            lastError_ = OpenError::NoSpace;
            return false;
        }
        done += count;
    }
    if (WriteJournalInstalled()) {
        JournalWrite(Identity().value_or(FileIdentity{}), position, from);
    }
    return true;
}

bool File::Flush() {
    if (FlushFileBuffers(Native(handle_)) == 0) {
        return Failed();
    }
    if (WriteJournalInstalled()) {
        JournalFlush(Identity().value_or(FileIdentity{}));
    }
    return true;
}

std::int64_t File::Length() {
    LARGE_INTEGER size{};
    if (GetFileSizeEx(Native(handle_), &size)) {
        return size.QuadPart;
    }
    // A physical drive has no file size; the disk driver knows the medium's length.
    GET_LENGTH_INFORMATION length{};
    DWORD returned = 0;
    if (DeviceIoControl(Native(handle_), IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length,
                        sizeof length, &returned, nullptr)) {
        return length.Length.QuadPart;
    }
    return -1;
}

// A file has a volume and an index of its own; a physical drive has none and is told by its disk
// number. (Wine answers the disk's number for a file too, so the file's own identity comes first.)
std::optional<FileIdentity> File::Identity() {
    BY_HANDLE_FILE_INFORMATION file{};
    if (GetFileInformationByHandle(Native(handle_), &file) &&
        (file.nFileIndexHigh != 0 || file.nFileIndexLow != 0)) {
        return FileIdentity{file.dwVolumeSerialNumber,
                            static_cast<std::uint64_t>(file.nFileIndexHigh) << 32 |
                                file.nFileIndexLow};
    }
    STORAGE_DEVICE_NUMBER disk{};
    DWORD returned = 0;
    if (DeviceIoControl(Native(handle_), IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &disk,
                        sizeof disk, &returned, nullptr)) {
        return FileIdentity{static_cast<std::uint64_t>(disk.DeviceType) << 32 | disk.DeviceNumber,
                            0};
    }
    return std::nullopt;
}

OpenResult OpenForSharedRead(const std::string& path) {
    OpenResult opened = Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL);
    // A pipe's reads wait for its writer and a character device (NUL, a port) has no sectors.
    // FILE_TYPE_UNKNOWN only says the system could not tell, as Wine cannot for its physical
    // drives; the reads that follow decide about those.
    if (opened.error == OpenError::None) {
        const DWORD type = GetFileType(Native(Opener::HandleOf(opened.file)));
        if (type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR) {
            return {File(), OpenError::NotADisk};
        }
    }
    return opened;
}

OpenResult OpenOutsideFile(const std::string& path) {
    // A folder is not opened at all (CreateFileW would refuse it as access denied); a pipe or a
    // device is refused before its first read, which would wait for a writer or read no sectors.
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return {File(), OpenError::NotADisk};
    }
    OpenResult opened =
        Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (opened.error == OpenError::None &&
        GetFileType(Native(Opener::HandleOf(opened.file))) != FILE_TYPE_DISK) {
        return {File(), OpenError::NotADisk};
    }
    return opened;
}

OpenResult OpenForExclusiveRead(const std::string& path) {
    return Open(path, GENERIC_READ, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
}

OpenResult OpenForExclusiveWrite(const std::string& path, Creation creation) {
    return Open(path, GENERIC_WRITE, 0,
                creation == Creation::CreateAlways ? CREATE_ALWAYS : OPEN_EXISTING,
                FILE_FLAG_NO_BUFFERING | FILE_ATTRIBUTE_NORMAL);
}

OpenResult OpenForExclusiveUpdate(const std::string& path) {
    return Open(path, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING,
                FILE_FLAG_NO_BUFFERING | FILE_ATTRIBUTE_NORMAL);
}

} // namespace sorvex::platform
