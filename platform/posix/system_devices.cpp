// mountinfo: ID, parent, MAJOR:MINOR, root, mount point, options, optional fields up to "-", then
// the file system type and its source. /proc/swaps: a heading, then one area per line with its
// path first, escaped as mount points are.
#include "platform/posix/system_devices.h"

#include <array>
#include <sstream>

namespace sorvex::platform {

namespace {

bool IsOctal(char c) {
    return c >= '0' && c <= '7';
}

// Only spaces, tabs, newlines and backslashes are escaped, as \ooo.
std::string Unescaped(const std::string& field) {
    std::string text;
    for (std::size_t at = 0; at < field.size(); ++at) {
        if (field[at] == '\\' && at + 3 < field.size() && IsOctal(field[at + 1]) &&
            IsOctal(field[at + 2]) && IsOctal(field[at + 3])) {
            text += static_cast<char>((field[at + 1] - '0') * 64 + (field[at + 2] - '0') * 8 +
                                      (field[at + 3] - '0'));
            at += 3;
        } else {
            text += field[at];
        }
    }
    return text;
}

bool IsSystemMountPoint(const std::string& mountPoint) {
    static constexpr std::array<std::string_view, 4> points{"/", "/boot", "/boot/efi", "/usr"};
    for (const std::string_view point : points) {
        if (mountPoint == point) {
            return true;
        }
    }
    return false;
}

} // namespace

std::vector<SystemMount> SystemMountsIn(std::string_view mountInfo) {
    std::vector<SystemMount> mounts;
    std::istringstream lines{std::string(mountInfo)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string id, parent, number, root, mountPoint, field;
        if (!(fields >> id >> parent >> number >> root >> mountPoint) ||
            !IsSystemMountPoint(Unescaped(mountPoint))) {
            continue;
        }
        while (fields >> field && field != "-") {
        }
        std::string type, source;
        fields >> type >> source;
        mounts.push_back({number, Unescaped(source)});
    }
    return mounts;
}

std::vector<std::string> SwapPathsIn(std::string_view swaps) {
    std::vector<std::string> paths;
    std::istringstream lines{std::string(swaps)};
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string path;
        if (fields >> path) {
            paths.push_back(Unescaped(path));
        }
    }
    return paths;
}

} // namespace sorvex::platform
