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
//
// Neither the area (39 MiB) nor the file is ever held whole: both are written and read a block at
// a time.
#pragma once

#include "disk/firmware_format.h"
#include "disk/sector.h"
#include "payload/catalogue/content_hash.h"
#include "platform/file.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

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

    bool operator==(const BackupIdentity&) const = default;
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
    Changed,        // a block read again is not what it was when the file was checked
};

// Asked after every piece of a backup file that is read, with the bytes read so far and in all:
// false stops the read there (Stopped).
using BackupReadProgress = std::function<bool(std::int64_t bytesDone, std::int64_t bytesInAll)>;

// One block of the area (disk bytes FirmwareOffset up to PlanEnd) as a backup file holds it.
struct BackupBlock {
    // Where it lies in the area.
    std::int64_t AreaOffset = 0;
    // TransferBlockSize bytes, the last block's fewer; zeros for a block stored as nothing.
    std::span<const std::uint8_t> Bytes;
    // Where its bytes lie in the file; -1 for a block stored as nothing.
    std::int64_t FileOffset = -1;
};

using BackupBlockTake = std::function<void(const BackupBlock& block)>;

// Makes a backup file's bytes block by block, as the area is read, and hands them on as they are
// made, so that neither the area nor the file need be held: a 32 KiB block of zeros costs one
// byte.
class BackupWriter {
  public:
    using Output = std::function<void(std::span<const std::uint8_t> bytes)>;

    BackupWriter(const BackupIdentity& identity, Output output);
    // The area's next block: TransferBlockSize bytes, the last one shorter.
    void Add(std::span<const std::uint8_t> block);
    // The filler and the hash, which end the file.
    void Finish();

  private:
    void Emit(std::span<const std::uint8_t> bytes);

    Output output_;
    ContentHash hash_;
    std::int64_t length_ = 0;
};

// The largest file a backup can be: every block of the area stored whole, and the most filler.
std::int64_t LargestBackupFileSize();

// A name that says which player and when: its disk signature, its size and the date (UTC).
std::string BackupName(const BackupIdentity& identity);

// A backup file opened for reading. It comes from outside: its path is looked at before it is
// opened, so that only a regular file ever is (and without waiting for anything), and one larger
// than LargestBackupFileSize is refused unread.
class BackupFile {
  public:
    BackupProblem Open(const std::string& path);
    // The header alone, for lists of backups, which name a file by what it says it is: its hash is
    // not checked.
    BackupProblem ReadIdentity(BackupIdentity& identity, const BackupReadProgress& progress = {});
    // The whole file, read front to back a piece at a time and checked as it comes: its format
    // and its hash. Each block of the area goes to take as it is read, before the hash is known:
    // what take makes of them counts only when this comes back None.
    BackupProblem Read(BackupIdentity& identity, const BackupBlockTake& take,
                       const BackupReadProgress& progress = {});
    // The file's bytes at position as it holds them now: the bytes read, fewer where it ends, or
    // -1 when it cannot be read.
    std::int64_t ReadAt(std::int64_t position, std::span<std::uint8_t> into);

  private:
    platform::File file_;
    std::int64_t length_ = 0;
};

// A BackupFile's Open, then its ReadIdentity.
BackupProblem ReadBackupIdentity(const std::string& path, BackupIdentity& identity,
                                 const BackupReadProgress& progress = {});

// A BackupFile's Open, then its Read.
BackupProblem ReadBackup(const std::string& path, BackupIdentity& identity,
                         const BackupBlockTake& take, const BackupReadProgress& progress = {});

// One English line for the problem.
std::string_view BackupProblemText(BackupProblem problem);

} // namespace sorvex
