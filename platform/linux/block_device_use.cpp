// A disk's partitions and mounts as Linux's sysfs and /proc/self/mountinfo describe them.
#include "platform/linux/block_device_use.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace sorvex::platform {

namespace {

// The newline is dropped, so a "dev" file's content can be compared directly with a mount table
// field. A file that cannot be read gives "".
std::string FirstLine(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

bool IsOctal(char c) {
    return c >= '0' && c <= '7';
}

} // namespace

std::string UnescapedMountField(std::string_view field) {
    std::string text;
    for (std::size_t at = 0; at < field.size(); ++at) {
        // An escape is a backslash and three octal digits, all inside the field; any other
        // backslash is copied as it stands. "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a space.
        if (field[at] == '\\' && at + 3 < field.size() && IsOctal(field[at + 1]) &&
            IsOctal(field[at + 2]) && IsOctal(field[at + 3])) {
            text += static_cast<char>((field[at + 1] - '0') * 64 + (field[at + 2] - '0') * 8 +
                                      (field[at + 3] - '0'));
            // The loop's own step passes the fourth character.
            at += 3;
        } else {
            text += field[at];
        }
    }
    return text;
}

std::vector<BlockPartition> PartitionsIn(const std::string& diskDirectory) {
    std::vector<std::pair<int, BlockPartition>> numbered;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(diskDirectory, error)) {
        // Only a partition's subdirectory holds a "partition" file, its number; the disk's other
        // entries ("queue", "holders") are passed over here.
        const std::filesystem::path number = entry.path() / "partition";
        if (!std::filesystem::is_regular_file(number, error)) {
            continue;
        }
        BlockPartition partition{entry.path().filename().string(), FirstLine(entry.path() / "dev"),
                                 HasHolders(entry.path().string())};
        int order = 0;
        std::istringstream(FirstLine(number)) >> order;
        numbered.emplace_back(order, std::move(partition));
    }
    // Directory order is unspecified, and sorting by name would put "sdb10" before "sdb2", so the
    // numbers are compared.
    std::sort(numbered.begin(), numbered.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<BlockPartition> partitions;
    for (auto& [order, partition] : numbered) {
        partitions.push_back(std::move(partition));
    }
    return partitions;
}

bool HasHolders(const std::string& deviceDirectory) {
    std::error_code error;
    const std::filesystem::directory_iterator holders(deviceDirectory + "/holders", error);
    // A "holders" directory that is missing or cannot be read counts as no holders.
    return !error && holders != std::filesystem::directory_iterator();
}

std::optional<std::string> MountPointIn(std::string_view mountInfo, std::string_view device) {
    const std::vector<std::string> mountPoints = MountPointsIn(mountInfo, device);
    if (mountPoints.empty()) {
        return std::nullopt;
    }
    return mountPoints.front();
}

std::vector<std::string> MountPointsIn(std::string_view mountInfo, std::string_view device) {
    std::vector<std::string> mountPoints;
    std::istringstream lines{std::string(mountInfo)};
    std::string line;
    while (std::getline(lines, line)) {
        // mount ID, parent ID, MAJOR:MINOR, root, mount point, ...
        std::istringstream fields(line);
        std::string id, parent, number, root, mountPoint;
        // The whole field is compared, so "8:1" does not match "8:17". A line with fewer than five
        // fields is skipped.
        if (fields >> id >> parent >> number >> root >> mountPoint && number == device) {
            // Unescaped only after the line is split: a space in the path would otherwise end the
            // field early.
            mountPoints.push_back(UnescapedMountField(mountPoint));
        }
    }
    return mountPoints;
}

std::string DevicePathOf(std::string name) {
    // "cciss!c0d0p1" becomes "/dev/cciss/c0d0p1".
    std::replace(name.begin(), name.end(), '!', '/');
    return "/dev/" + name;
}

} // namespace sorvex::platform
