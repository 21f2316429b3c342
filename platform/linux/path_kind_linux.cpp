// stat follows links as open would; only where it finds nothing does lstat tell a link whose
// target is missing from a name that is not there at all.
#include "platform/path_kind.h"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>

namespace sorvex::platform {

namespace {

PathKind KindOf(mode_t mode) {
    if (S_ISREG(mode)) {
        return PathKind::File;
    }
    if (S_ISDIR(mode)) {
        return PathKind::Folder;
    }
    if (S_ISFIFO(mode)) {
        return PathKind::Fifo;
    }
    if (S_ISCHR(mode)) {
        return PathKind::CharacterDevice;
    }
    if (S_ISBLK(mode)) {
        return PathKind::BlockDevice;
    }
    if (S_ISSOCK(mode)) {
        return PathKind::Socket;
    }
    return PathKind::Unknown;
}

std::string LinkTarget(const std::string& path) {
    std::error_code error;
    return std::filesystem::read_symlink(path, error).string();
}

} // namespace

PathLook LookAtPath(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) == 0) {
        return {KindOf(status.st_mode), "", OpenError::None};
    }
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) {
        struct stat link {};
        if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            return {PathKind::DanglingLink, LinkTarget(path), OpenError::None};
        }
        return {PathKind::Missing, "", OpenError::NotFound};
    }
    return {PathKind::Unknown, "",
            error == EACCES || error == EPERM ? OpenError::Denied : OpenError::Other};
}

} // namespace sorvex::platform
