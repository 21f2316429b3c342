// sorvex-install --info: what each attached player carries, or the one --drive names, printed
// without writing to it and without asking anything.
#pragma once

#include "player/find_player.h"

#include <string>
#include <vector>

namespace sorvex {

// Shows the players found (by a search that saw notes), or the one drivePath names. False when
// there is none (or drivePath is not one): what went wrong has been said.
bool ShowPlayerInfo(const std::vector<PlayerDrive>& players, const PlayerSearchNotes& notes,
                    const std::string& drivePath);

} // namespace sorvex
