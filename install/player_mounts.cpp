// A partition left mounted is reported exactly as detection reports a mount, with the mount point,
// so the user knows where to close the program that keeps it busy.
#include "install/player_mounts.h"

namespace sorvex {

std::optional<InstallFailure> UnmountAll(const std::vector<platform::DriveMount>& mounts) {
    for (const platform::DriveMount& mount : mounts) {
        if (platform::Unmount(mount) != platform::UnmountResult::Unmounted) {
            InstallFailure failure;
            failure.Cause = FailureCause::InUse;
            failure.Subject = mount.Partition;
            failure.Detail = mount.MountPoint;
            return failure;
        }
    }
    return std::nullopt;
}

} // namespace sorvex
