// The backup a restore puts back. It comes from outside and is 39 MiB at most, so it is read and
// checked whole once, before the player is held, and never held: what the restore's checks need
// of it (its identity and BackupFirmware) is kept from that reading, with the SHA-256 of each
// block it stores. The file stays open, and the restore takes its blocks from it again as it
// writes them, each held to the hash it had when it was checked: a file changed in between is
// refused at its first changed block, before that block goes anywhere.
#pragma once

#include "install/player_backup.h"
#include "layout/backup_firmware.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sorvex {

class CheckedBackup {
  public:
    // Opens the file and reads it whole, checking its format and hash as BackupFile::Read does.
    BackupProblem Check(const std::string& path, const BackupReadProgress& progress);

    // Known once Check has come back None.
    const BackupIdentity& Identity() const { return identity_; }
    const BackupFirmware& Firmware() const { return firmware_; }

    // The area's bytes from areaOffset on, into.size() of them (inside the area), as they were
    // checked, once Check has come back None: a block
    // stored as nothing gives zeros; one stored with its bytes is read again and must have the
    // hash it had. Changed when it has not (or the file no longer holds it), Unreadable when it
    // cannot be read; `into` is left incomplete then, and must not be used.
    BackupProblem Take(std::int64_t areaOffset, std::span<std::uint8_t> into);

  private:
    struct StoredBlock {
        // -1: stored as nothing.
        std::int64_t FileOffset = -1;
        std::string Sha256;
    };

    BackupFile file_;
    BackupIdentity identity_;
    BackupFirmware firmware_;
    std::vector<StoredBlock> blocks_;
    // One block as it is read again.
    std::vector<std::uint8_t> block_;
};

} // namespace sorvex
