// sorvex-install's search for the players, which with --wait waits for one to be attached when
// none is.
#pragma once

#include "player/find_player.h"
#include "shell/texts/install_reasons.h"

#include <vector>

namespace sorvex {

// Every player attached, as FindPlayers finds them. With wait, a search that finds none says so
// as a run without --wait would end, then waits for the disks to change and searches again, once
// for each change, until one is found.
std::vector<PlayerDrive> FindPlayersOrWait(bool wait, Operation operation,
                                           PlayerSearchNotes& notes);

} // namespace sorvex
