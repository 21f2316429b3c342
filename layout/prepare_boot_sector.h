// Boot sector preparation: the template with the player's own music-partition position.
#pragma once

#include "player/player_drive.h"
#include "work/work_files.h"

#include <string>

namespace sorvex {

// Bytes 470 to 477 of the new sector: first sector and sector count of entry 2, the music
// partition.
inline constexpr std::size_t MusicPositionOffset = 470;
inline constexpr std::size_t MusicPositionSize = 8;

// Brings the template out to BootSectorPath, saves the player's sector 0 to SectorZeroPath, and
// copies the player's own bytes 470 to 477 into the boot sector file. The player is only read. On
// failure the boot sector file is left empty, so the template's own music position can never
// reach the player in place of the player's.
bool PrepareBootSector(const PlayerDrive& drive, const WorkFiles& files);

} // namespace sorvex
