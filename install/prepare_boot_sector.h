// Boot sector preparation through the work files: the template brought out, the player's own
// sector 0 saved, and its music position merged into the boot sector file.
#pragma once

#include "disk/sector.h"
#include "player/transfer_failure.h"
#include "work/work_files.h"

#include <string>

namespace sorvex {

// Brings the template out to BootSectorPath, saves the player's sector 0 (as read through the
// held player) to SectorZeroPath, and copies bytes 470 to 477 of the saved copy into the boot
// sector file. On failure the boot sector file is left empty, so the template's own music
// position can never reach the player in place of the player's; the result names the file.
struct BootSectorPreparation {
    bool Prepared = false;
    std::string FailedPath;
    platform::OpenError Error = platform::OpenError::None;
};

BootSectorPreparation PrepareBootSector(const Sector& playerSectorZero, const WorkFiles& files);

} // namespace sorvex
