// The volumes on a drive, locked and dismounted for the whole write phase, so that the system
// cannot mount the new Linux partition (or the music partition again) mid-install. Windows only:
// on Linux the one exclusive handle on the whole disk keeps every mount out already.
#pragma once

#include "platform/file.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sorvex::platform {

// Owns the locks; they are let go, and the volumes mounted again by the system when it wants,
// once the owner goes.
class HeldVolumes {
  public:
    HeldVolumes() = default;
    HeldVolumes(const HeldVolumes&) = delete;
    HeldVolumes& operator=(const HeldVolumes&) = delete;
    HeldVolumes(HeldVolumes&& other) noexcept;
    HeldVolumes& operator=(HeldVolumes&& other) noexcept;
    ~HeldVolumes();

  private:
    void Release();
    std::vector<std::intptr_t> handles_;
    friend struct VolumeLocker;
};

struct VolumeHold {
    HeldVolumes Volumes;
    // The volume that could not be locked, by its drive letter ("E:") or, without one, its
    // volume name; empty when every volume of the drive is held.
    std::string Refused;
};

// Locks and dismounts every volume whose extents lie on the held drive.
VolumeHold LockDriveVolumes(File& held);

} // namespace sorvex::platform
