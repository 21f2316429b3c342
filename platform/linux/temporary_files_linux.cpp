// Work files on Linux live in a private directory made by mkdtemp (mode 0700) in $TMPDIR or /tmp,
// so no other user can replace a file between our writing it and the tool running it.
#include "platform/temporary_files.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace sorvex::platform {

namespace {

// mkdtemp and mkstemp fill in the X's in place, so they need a writable copy with its terminator.
std::vector<char> Template(const std::string& text) {
    std::vector<char> name(text.begin(), text.end());
    name.push_back('\0');
    return name;
}
} // namespace

std::string TemporaryDirectory() {
    const char* root = std::getenv("TMPDIR");
    return root != nullptr && *root != '\0' ? root : "/tmp";
}

std::string CreateWorkDirectory() {
    std::vector<char> name = Template(TemporaryDirectory() + "/sorvex-XXXXXX");
    if (mkdtemp(name.data()) == nullptr) {
        return "";
    }
    return std::string(name.data()) + "/";
}

bool RemoveWorkDirectory(const std::string& directory) {
    return rmdir(directory.c_str()) == 0;
}

std::string CreateUniqueFile(const std::string& directory, const std::string& prefix) {
    std::vector<char> name = Template(directory + prefix + "XXXXXX");
    const int descriptor = mkstemp(name.data());
    if (descriptor < 0) {
        return "";
    }
    close(descriptor);
    return name.data();
}

bool CreateOwnerExecutableFile(const std::string& path) {
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
    if (descriptor < 0) {
        return false;
    }
    // The umask may have taken bits away; the owner must be able to run the tool.
    const bool executable = fchmod(descriptor, 0700) == 0;
    close(descriptor);
    return executable;
}

std::int64_t FreeSpace(const std::string& directory) {
    struct statvfs status {};
    if (statvfs(directory.c_str(), &status) != 0) {
        return -1;
    }
    return static_cast<std::int64_t>(status.f_bavail) * static_cast<std::int64_t>(status.f_frsize);
}

bool RemoveFile(const std::string& path) {
    return unlink(path.c_str()) == 0;
}

} // namespace sorvex::platform
