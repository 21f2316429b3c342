// An entry is compared whole but for devOffset: the tool moves an image's data and keeps every
// other field, its checksum included, as the data stay the same bytes.
#include "install/backup_match.h"

#include "platform/native_path.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace sorvex {

namespace {

constexpr int MusicEntry = 2;

bool SameSystem(ImageEntry a, ImageEntry b) {
    a.devOffset = b.devOffset;
    return a == b;
}

} // namespace

std::optional<std::string> BackupMismatch(const BackupIdentity& backup, const PlayerNow& player) {
    if (backup.DiskLength != player.DiskLength) {
        return "it is of another player (its disk is " + std::to_string(backup.DiskLength) +
               " bytes, this player's " + std::to_string(player.DiskLength) + ")";
    }
    const PartitionEntry then = ReadPartitionEntry(backup.SectorZero, MusicEntry);
    const PartitionEntry now = ReadPartitionEntry(player.SectorZero, MusicEntry);
    if (then.firstSector != now.firstSector || then.sectorCount != now.sectorCount) {
        return std::string("it is of another player (its music partition lies elsewhere)");
    }
    if (!SameSystem(backup.OwnSystem, player.OwnSystem)) {
        return std::string("the player's own system is not the one the backup holds");
    }
    return std::nullopt;
}

std::vector<KeptBackup> KeptBackups(const std::string& directory) {
    namespace fs = std::filesystem;
    std::vector<KeptBackup> kept;
    std::error_code error;
    for (const fs::directory_entry& file :
         fs::directory_iterator(platform::NativePath(directory), error)) {
        if (file.path().extension() != ".sorvex-backup") {
            continue;
        }
        const std::string path = platform::Utf8Path(file.path());
        PlayerBackup backup;
        if (ReadBackup(path, backup) == BackupProblem::None) {
            kept.push_back({path, backup.Identity});
        }
    }
    std::stable_sort(kept.begin(), kept.end(), [](const KeptBackup& a, const KeptBackup& b) {
        return a.Identity.Date > b.Identity.Date;
    });
    return kept;
}

} // namespace sorvex
