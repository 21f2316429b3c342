// Backups whole in memory, for tests that make, forge and read back backup files: the area a
// backup holds with its identity, the file's bytes for it, and the file read back whole.
#pragma once

#include "disk/disk_map.h"
#include "install/new_backup.h"
#include "install/player_backup.h"
#include "payload/catalogue/content_hash.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sorvex {

struct PlayerBackup {
    BackupIdentity Identity;
    // Disk bytes FirmwareOffset up to PlanEnd.
    std::vector<std::uint8_t> Area;
};

inline std::vector<std::uint8_t> BackupBytes(const PlayerBackup& backup) {
    std::vector<std::uint8_t> bytes;
    BackupWriter writer(backup.Identity, [&bytes](std::span<const std::uint8_t> made) {
        bytes.insert(bytes.end(), made.begin(), made.end());
    });
    const std::span<const std::uint8_t> area = backup.Area;
    for (std::size_t at = 0; at < area.size(); at += TransferBlockSize) {
        writer.Add(area.subspan(at, std::min<std::size_t>(TransferBlockSize, area.size() - at)));
    }
    writer.Finish();
    return bytes;
}

inline BackupProblem ReadWholeBackup(const std::string& path, PlayerBackup& backup,
                                     const BackupReadProgress& progress = {}) {
    backup.Area.clear();
    return ReadBackup(
        path, backup.Identity,
        [&backup](const BackupBlock& block) {
            backup.Area.insert(backup.Area.end(), block.Bytes.begin(), block.Bytes.end());
        },
        progress);
}

// The backup kept in the folder as an install keeps it: its path, or nothing with why.
inline std::optional<std::string> KeepBackupIn(const std::string& folder,
                                               const PlayerBackup& backup, std::string& why) {
    const std::unique_ptr<NewBackup> kept = NewBackup::Begin(folder, backup.Identity, why);
    if (!kept) {
        return std::nullopt;
    }
    const std::span<const std::uint8_t> area = backup.Area;
    for (std::size_t at = 0; at < area.size(); at += TransferBlockSize) {
        kept->Add(area.subspan(at, std::min<std::size_t>(TransferBlockSize, area.size() - at)));
    }
    return kept->Keep(HashHex(area), why);
}

} // namespace sorvex
