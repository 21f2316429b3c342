// Asked again at each use rather than once: udisks2 may start or stop while a window is open.
#include "platform/linux/disk_channel.h"

#include "platform/linux/udisks.h"

#include <filesystem>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace sorvex::platform {

bool DisksThroughUdisks() {
    return geteuid() != 0 && UdisksAnswers();
}

std::string BlockDeviceName(dev_t device) {
    std::error_code error;
    const std::filesystem::path directory = std::filesystem::canonical(
        "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device)),
        error);
    return error ? "" : directory.filename().string();
}

} // namespace sorvex::platform
