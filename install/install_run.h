// One install onto the player that was found: held from its first check to its last write, which
// comes only once every check has passed, with the payloads it is given.
#pragma once

#include "install/install_payloads.h"
#include "install/run_callbacks.h"
#include "player/player_drive.h"
#include "work/work_files.h"

namespace sorvex {

// Makes sure the player held is the disk that was checked and that nothing of it changed, and
// installs the payloads onto it. Work files named earlier (the window names them when it finds
// the player) are taken over; without them the run names its own. Whatever ends the run, an
// exception from a callback included, the work files go and the player is let go.
InstallResult RunInstall(const PlayerDrive& drive, InstallPayloads payloads,
                         InstallCallbacks callbacks, WorkFiles named, bool eject);

} // namespace sorvex
