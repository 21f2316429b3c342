// Work files on POSIX live in a private directory made by mkdtemp (mode 0700) in $TMPDIR or /tmp,
// so no other user can replace a file between our writing it and the tool running it.
#include "platform/temporary_files.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sorvex::platform {

namespace {
std::string TemporaryRoot() {
    const char* root = std::getenv("TMPDIR");
    return root != nullptr && *root != '\0' ? root : "/tmp";
}

std::vector<char> Template(const std::string& text) {
    return std::vector<char>(text.begin(), text.end() + 1);
}
} // namespace

std::string CreateWorkDirectory() {
    std::vector<char> name = Template(TemporaryRoot() + "/sorvex-XXXXXX");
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

bool RemoveFile(const std::string& path) {
    return unlink(path.c_str()) == 0;
}

} // namespace sorvex::platform
