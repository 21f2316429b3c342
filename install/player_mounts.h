// Taking down the mounts of the player's partitions (a desktop mounts the music partition as soon
// as the player is plugged in) once the user has agreed, before anything is held or written.
#pragma once

#include "install/install_failure.h"
#include "platform/drive_mounts.h"

#include <optional>
#include <vector>

namespace sorvex {

// Unmounts each in turn; the first that stays mounted (busy: a program has a file open there)
// ends it with the InUse failure that names the partition and its mount point.
std::optional<InstallFailure> UnmountAll(const std::vector<platform::DriveMount>& mounts);

} // namespace sorvex
