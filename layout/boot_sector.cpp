// Only the music position crosses over: entry 2's status, type and CHS bytes stay the template's.
#include "layout/boot_sector.h"

#include <algorithm>

namespace sorvex {

Sector WithMusicPosition(const Sector& bootSector, const Sector& playerSectorZero) {
    Sector merged = bootSector;
    const auto from = playerSectorZero.begin() + MusicPositionOffset;
    std::copy(from, from + MusicPositionSize, merged.begin() + MusicPositionOffset);
    return merged;
}

} // namespace sorvex
