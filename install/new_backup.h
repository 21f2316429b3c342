// A backup kept in the backups' folder while the area is read from the player: its bytes go to a
// file under a ".partial" name as they are made, a piece at a time, so that neither the area nor
// the file is held. Once whole, the file is made durable, given its own name, read back and held
// to what was written. Until then, whatever was written of it is removed when it goes; once named,
// it is never removed.
#pragma once

#include "install/player_backup.h"
#include "platform/aligned_buffer.h"
#include "platform/file.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace sorvex {

class NewBackup {
  public:
    // Makes the folder where it is missing and opens the file, named for the identity: nothing,
    // with why in `why`, when either cannot be (a backups' folder that is a link to nothing, or
    // not a folder, is named so).
    static std::unique_ptr<NewBackup> Begin(const std::string& directory,
                                            const BackupIdentity& identity, std::string& why);
    NewBackup(const NewBackup&) = delete;
    NewBackup& operator=(const NewBackup&) = delete;
    ~NewBackup();

    // The area's next block, as BackupWriter takes it.
    void Add(std::span<const std::uint8_t> block);
    // Ends the file, makes it durable and names it, then reads it back whole: it must hold the
    // identity and an area whose ContentHash is areaHash. The path, or nothing with why.
    std::optional<std::string> Keep(const std::string& areaHash, std::string& why);

  private:
    NewBackup(const BackupIdentity& identity, std::string path, platform::File file);
    void Write(std::span<const std::uint8_t> bytes);
    // What the piece holds goes to the file.
    void WritePiece();

    const BackupIdentity identity_;
    const std::string path_;
    const std::string partial_;
    platform::File file_;
    // Gone once the file is whole, before it is read back.
    std::optional<platform::AlignedBuffer> piece_;
    std::size_t filled_ = 0;
    std::int64_t written_ = 0;
    bool writeFailed_ = false;
    // Named: a backup, which the installer never removes.
    bool named_ = false;
    // Last, as it writes the header as soon as it is made.
    BackupWriter writer_;
};

} // namespace sorvex
