// The detection test's system knowledge on Linux.
#include "tests/player/system_drives.h"

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvex::fixtures {

std::shared_ptr<void> MakeRefusedDrive(const std::string& path) {
    std::filesystem::create_symlink(path, path);
    return nullptr;
}

bool MakePipe(const std::string& path) {
    return mkfifo(path.c_str(), 0600) == 0;
}

void OpenPipeForWriting(const std::string& path) {
    const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) {
        close(writer);
    }
}

// The test machine's disks are whatever it has; none is known to fail.
std::optional<SystemDrives> KnownSystemDrives() {
    return std::nullopt;
}

} // namespace sorvex::fixtures
