// A player that a Mac formatted carries an Apple partition map instead of the PC table the
// install rewrites: a driver descriptor ("ER") in sector 0 and map entries ("PM") from the next
// block on, one of which is the player's firmware partition ("Apple_MDFW"). Such a player is named
// with what to do about it, rather than passed over as no player at all.
#pragma once

#include "disk/disk_map.h"
#include "disk/sector.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace sorvex {

// How much of the disk's start the map is looked for in: its entries lie in the blocks before the
// first partition.
inline constexpr std::size_t MacMapBytes = 64 * static_cast<std::size_t>(SectorSize);

// Sector 0 starts with the driver descriptor's signature: a map may follow.
bool HasMacMapSignature(const Sector& sector);

// The disk's first bytes (up to MacMapBytes) hold a driver descriptor and a map whose entries
// include the player's firmware partition.
bool IsMacFormattedPlayer(std::span<const std::uint8_t> start);

} // namespace sorvex
