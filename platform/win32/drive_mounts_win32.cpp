// On Windows a drive's volumes are not unmounted ahead: the hold locks and dismounts them for the
// whole write phase (drive_volumes_win32.cpp), which is the system's own way.
#include "platform/drive_mounts.h"

namespace sorvex::platform {

std::vector<DriveMount> DriveMounts(const std::string&) {
    return {};
}

UnmountResult Unmount(const DriveMount&) {
    return UnmountResult::Failed;
}

} // namespace sorvex::platform
