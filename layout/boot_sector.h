// The new boot sector: the template, which carries the plan's partition table, with the player's
// own music-partition position put into entry 2.
#pragma once

#include "disk/sector.h"

#include <cstddef>

namespace sorvex {

// Bytes 470 to 477 of the new sector: first sector and sector count of entry 2, the music
// partition.
inline constexpr std::size_t MusicPositionOffset = 470;
inline constexpr std::size_t MusicPositionSize = 8;

// Every byte from the boot sector as it stands, but bytes 470 to 477, which come unchanged from
// the player's own sector 0.
Sector WithMusicPosition(const Sector& bootSector, const Sector& playerSectorZero);

} // namespace sorvex
