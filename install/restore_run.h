// One restore onto the player that was found: the player put back as a kept backup holds it, in an
// order after each write of which the player starts its own system.
#pragma once

#include "install/run_callbacks.h"
#include "player/player_drive.h"

#include <string>

namespace sorvex {

// Restores the backup at backupPath (empty: the newest backup of this player in the folders a run
// reads, one of its original firmware first) and reads everything back. The backup file is read and
// checked before the player is held; what it would write is checked against the held player before
// the first write.
InstallResult RunRestore(const PlayerDrive& drive, InstallCallbacks callbacks,
                         std::string backupPath, bool eject);

} // namespace sorvex
