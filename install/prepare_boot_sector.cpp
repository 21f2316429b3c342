// The merge reads the two work files as the earlier steps left them, so what reaches the player is
// what was saved, and works on them through binary streams.
#include "install/prepare_boot_sector.h"

#include "layout/boot_sector.h"
#include "payload/catalogue/payload_store.h"
#include "platform/native_path.h"
#include "player/transfers.h"

#include <fstream>
#include <optional>

namespace sorvex {

namespace {

// A missing file and one shorter than a sector both end as nothing, because a short read sets the
// stream's fail state. Bytes beyond the first sector are ignored.
std::optional<Sector> ReadSector(const std::string& path) {
    std::ifstream file(platform::NativePath(path), std::ios::binary);
    Sector sector{};
    file.read(reinterpret_cast<char*>(sector.data()), static_cast<std::streamsize>(sector.size()));
    if (!file) {
        return std::nullopt;
    }
    return sector;
}

bool WriteSector(const std::string& path, const Sector& sector) {
    std::ofstream file(platform::NativePath(path), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(sector.data()),
               static_cast<std::streamsize>(sector.size()));
    // Closed before the state is asked for: the bytes may still sit in the stream's buffer, and a
    // full disk may show only when they are flushed.
    file.close();
    return !file.fail();
}

// Opening with trunc is what empties the boot sector file, whichever file failed; path only names
// the culprit. The default error serves the steps that report no cause of their own.
BootSectorPreparation Failed(const WorkFiles& files, const std::string& path,
                             platform::OpenError error = platform::OpenError::Other) {
    std::ofstream(platform::NativePath(files.BootSectorPath), std::ios::binary | std::ios::trunc);
    return {false, path, error};
}

} // namespace

BootSectorPreparation PrepareBootSector(const Sector& playerSectorZero, const WorkFiles& files) {
    if (!ExtractPayload(BootSectorPayload, files.BootSectorPath)) {
        return Failed(files, files.BootSectorPath);
    }
    if (const TransferResult failure = SaveSectorZero(playerSectorZero, files.SectorZeroPath)) {
        return Failed(files, files.SectorZeroPath, failure->Error);
    }
    // Both files are read only after both were written, so the merge works on what the disk
    // returns and not on playerSectorZero in memory.
    const std::optional<Sector> bootSector = ReadSector(files.BootSectorPath);
    const std::optional<Sector> ownSectorZero = ReadSector(files.SectorZeroPath);
    if (!bootSector || !ownSectorZero) {
        // If neither could be read, the boot sector file is the one named.
        return Failed(files, bootSector ? files.SectorZeroPath : files.BootSectorPath);
    }
    // The template comes first and the player's sector second; swapped, the result would be the
    // player's sector with the template's music position. A write cut short also goes through
    // Failed, so no partly written sector is kept.
    if (!WriteSector(files.BootSectorPath, WithMusicPosition(*bootSector, *ownSectorZero))) {
        return Failed(files, files.BootSectorPath);
    }
    return {true, "", platform::OpenError::None};
}

} // namespace sorvex
