// The merge works on the two work files, as the sequence leaves them, through binary streams.
#include "layout/prepare_boot_sector.h"

#include "payload/catalogue/payload_store.h"
#include "player/transfers.h"

#include <array>
#include <fstream>

namespace sorvex {

namespace {

// Builds the boot sector file in three steps that stop at the first failure: template out,
// player's sector 0 saved, eight position bytes copied from the second file into the first. A
// failure at any step empties the result.
bool MergeMusicPosition(const std::string& bootSectorPath, const std::string& sectorZeroPath) {
    std::ifstream sectorZero(sectorZeroPath, std::ios::binary);
    // Opening for both reading and writing keeps the template's other bytes; output alone would
    // truncate the file.
    std::fstream bootSector(bootSectorPath, std::ios::binary | std::ios::in | std::ios::out);
    std::array<char, MusicPositionSize> position{};
    sectorZero.seekg(MusicPositionOffset);
    sectorZero.read(position.data(), position.size());
    // A saved sector too short for all eight bytes fails here, before anything is written.
    if (!sectorZero || !bootSector) {
        return false;
    }
    bootSector.seekp(MusicPositionOffset);
    bootSector.write(position.data(), position.size());
    // Closing flushes the buffered bytes, so a failed write may show only after it.
    bootSector.close();
    return !bootSector.fail();
}

void EmptyBootSector(const std::string& bootSectorPath) {
    std::ofstream(bootSectorPath, std::ios::binary | std::ios::trunc);
}

} // namespace

bool PrepareBootSector(const PlayerDrive& drive, const WorkFiles& files) {
    const bool prepared = ExtractPayload(BootSectorPayload, files) &&
                          SaveSectorZero(drive, files.SectorZeroPath) == 1 &&
                          MergeMusicPosition(files.BootSectorPath, files.SectorZeroPath);
    if (!prepared) {
        EmptyBootSector(files.BootSectorPath);
    }
    return prepared;
}

} // namespace sorvex
