// The kept backup of everything an install changes on a player: sector 0 and the disk from the
// firmware partition's start to the music partition's earliest start. It is written before the
// first write to the player, made durable, read back and checked by its hash; the installer never
// deletes one. A restore puts its bytes back.
//
// The file: "SORVEXBK", the format version, the player's identity (its disk's length, its own
// sector 0 whole, so its disk signature and table, and boot-table entry 0 of its firmware, the
// player's own system, with its checksum), the date, whether the player then carried this
// installer's firmware; then the area in 32 KiB blocks, each a kind byte (0: all zero, stored as
// nothing; 1: the bytes follow); zeros up to where the file, with its hash, fills whole sectors;
// then the XXH3-128 of everything before it, in hexadecimal.
#pragma once

#include "disk/firmware_format.h"
#include "disk/sector.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sorvex {

struct BackupIdentity {
    std::int64_t DiskLength = 0;
    Sector SectorZero{};
    ImageEntry OwnSystem{};
    // Seconds since 1970-01-01 UTC.
    std::int64_t Date = 0;
    // The backed-up firmware was one this installer built: restoring it does not bring back the
    // player's original firmware.
    bool CarriedOurFirmware = false;
};

struct PlayerBackup {
    BackupIdentity Identity;
    // Disk bytes FirmwareOffset up to PlanEnd.
    std::vector<std::uint8_t> Area;
};

enum class BackupProblem {
    None,
    Missing,      // nothing is there by that name
    DanglingLink, // a link to something that does not exist
    Folder,       // not a file; none of these is read, and only NotAFile was opened:
    Fifo,         // a FIFO (named pipe), which would wait for a writer
    Device,       // a character or block device
    Socket,
    NotAFile,       // found not to be a regular file once opened (Windows: a pipe or a device)
    Unreadable,     // the file cannot be opened or read
    TooLarge,       // larger than any player's backup can be: refused before it is read
    NotABackup,     // it does not begin as a backup does
    UnknownVersion, // a format this installer does not read
    Truncated,      // it ends before its blocks and hash do
    HashMismatch,   // its bytes are not those it was written with
    Stopped,        // the user asked to stop while it was read
};

// Asked after every piece of a backup file that is read, with the bytes read so far and in all:
// false stops the read there (Stopped).
using BackupReadProgress = std::function<bool(std::int64_t bytesDone, std::int64_t bytesInAll)>;

// Makes a backup file's bytes block by block, as the area is read, so the area itself need not be
// held: a 32 KiB block of zeros costs one byte.
class BackupWriter {
  public:
    explicit BackupWriter(const BackupIdentity& identity);
    // The area's next block: TransferBlockSize bytes, the last one shorter.
    void Add(std::span<const std::uint8_t> block);
    // The file's bytes, filler and hash included.
    std::vector<std::uint8_t> Finish();

  private:
    std::vector<std::uint8_t> bytes_;
};

// The file's bytes for the backup.
std::vector<std::uint8_t> BackupBytes(const PlayerBackup& backup);

// The largest file a backup can be: every block of the area stored whole, and the most filler.
std::int64_t LargestBackupFileSize();

// A name that says which player and when: its disk signature, its size and the date (UTC).
std::string BackupName(const BackupIdentity& identity);

// Writes the backup file's bytes under directory (made if missing) as a new file named for the
// identity, durable before this returns, then reads it back and checks it: the path, or nothing
// with why in `why` (a backups' folder that is a link to nothing, or not a folder, is named so).
std::optional<std::string> KeepBackup(const std::string& directory, const BackupIdentity& identity,
                                      const std::vector<std::uint8_t>& bytes, std::string& why);

// Reads and checks a backup file as it streams in: only a regular file is opened (without waiting
// for anything), one larger than LargestBackupFileSize is refused unread, and its format and hash
// are checked piece by piece; of the file only the area is held.
BackupProblem ReadBackup(const std::string& path, PlayerBackup& backup,
                         const BackupReadProgress& progress = {});

// The same reading and checks, keeping only the identity: for lists of backups.
BackupProblem ReadBackupIdentity(const std::string& path, BackupIdentity& identity,
                                 const BackupReadProgress& progress = {});

// One English line for the problem.
std::string_view BackupProblemText(BackupProblem problem);

} // namespace sorvex
