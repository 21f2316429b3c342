// bootmerge's system needs on Windows. Positions go through the 64-bit _fseeki64 and _ftelli64.
// The C library's stat gives no inode here, so files are told apart by volume serial number and
// file index. The standard streams start in text mode, which would turn each "\n" of the tool's
// output into "\r\n"; binary mode keeps its bytes.
#include "host_system.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

int seek_to(std::FILE* file, long long position) {
    return _fseeki64(file, position, SEEK_SET);
}

int seek_to_end(std::FILE* file) {
    return _fseeki64(file, 0, SEEK_END);
}

long long position_of(std::FILE* file) {
    return _ftelli64(file);
}

std::optional<file_identity> identity_of(const char* file_name) {
    // No access asked for: only the file's information is read, and directories open too.
    const HANDLE file =
        CreateFileA(file_name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = GetFileInformationByHandle(file, &information) != 0;
    CloseHandle(file);
    if (!known) {
        return std::nullopt;
    }
    return file_identity{information.dwVolumeSerialNumber,
                         (std::uint64_t{information.nFileIndexHigh} << 32) |
                             information.nFileIndexLow};
}

void use_binary_standard_streams() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}
