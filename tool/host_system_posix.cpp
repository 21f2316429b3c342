// bootmerge's system needs on POSIX: off_t positions, files told apart by device and inode, and
// streams that are bytes already.
#include "host_system.h"

#include <sys/stat.h>
#include <sys/types.h>

int seek_to(std::FILE* file, long long position) {
    return fseeko(file, static_cast<off_t>(position), SEEK_SET);
}

int seek_to_end(std::FILE* file) {
    return fseeko(file, 0, SEEK_END);
}

long long position_of(std::FILE* file) {
    return static_cast<long long>(ftello(file));
}

std::optional<file_identity> identity_of(const char* file_name) {
    struct stat status;
    if (stat(file_name, &status) != 0) {
        return std::nullopt;
    }
    return file_identity{static_cast<std::uint64_t>(status.st_dev),
                         static_cast<std::uint64_t>(status.st_ino)};
}

void use_binary_standard_streams() {}
