// On Linux the running executable is /proc/self/exe.
#include "platform/own_file.h"

#include <climits>
#include <unistd.h>
#include <vector>

namespace sorvex::platform {

// readlink writes no terminator, so the string is built from the returned length; a completely
// filled buffer counts as failure, since the path may be cut short.
std::string OwnExecutablePath() {
    std::vector<char> path(PATH_MAX);
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) {
        return "";
    }
    return std::string(path.data(), static_cast<std::size_t>(length));
}

} // namespace sorvex::platform
