// On Linux the held disk's O_EXCL keeps every mount of its partitions out for as long as it is
// held, and its mounts were taken down before: there is nothing more to lock.
#include "platform/drive_volumes.h"

namespace sorvex::platform {

HeldVolumes::HeldVolumes(HeldVolumes&& other) noexcept = default;
HeldVolumes& HeldVolumes::operator=(HeldVolumes&& other) noexcept = default;
HeldVolumes::~HeldVolumes() = default;
void HeldVolumes::Release() {}

VolumeHold LockDriveVolumes(File&) {
    return {};
}

} // namespace sorvex::platform
