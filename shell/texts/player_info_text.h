// The report of what a player carries, as the console prints it and the window may show it: in
// English, or in Japanese (Shift-JIS bytes, as the window layer expects its texts). Numbers, paths,
// hashes and the file system's label stay as they are in both.
#pragma once

#include "install/player_info.h"

#include <string>

namespace sorvex {

// Lines ending in '\n'.
std::string PlayerInfoText(const PlayerInfo& info, bool japanese);

} // namespace sorvex
