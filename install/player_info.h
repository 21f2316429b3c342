// What a player carries, read shared and never written: its partition table, whose firmware it
// starts and the images in that firmware, the file system in its Linux partition, and the kept
// backups that belong to it. For the front ends to show; nothing here decides an install.
#pragma once

#include "disk/ext_superblock.h"
#include "disk/firmware_format.h"
#include "disk/sector.h"
#include "install/backup_folder.h"
#include "install/backup_match.h"
#include "player/player_drive.h"
#include "player/transfer_failure.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sorvex {

// As an install tells them apart.
enum class FirmwareKind {
    PlayersOwn,     // it starts a whole system, and no Linux partition is in the table
    ThisInstallers, // the loader this installer carries starts it, with the player's own system
    Neither,        // it starts nothing whole, or something else beside a Linux partition
};

struct KernelInfo {
    std::int64_t Length = 0;
    // Of the kernel's bytes as the firmware holds them: 64 lowercase hexadecimal digits.
    std::string Sha256;
};

struct LoaderInfo {
    std::int64_t Length = 0;
    // Byte for byte the loader this installer carries, but for its table of images.
    bool Carried = false;
};

struct LinuxPartitionInfo {
    // The first entry (1 to 4) of type 0x83.
    int Entry = 0;
    // Nothing when no ext2 or ext3 superblock begins the partition, or the partition begins too
    // near the disk's end to hold one.
    std::optional<ExtSuperblock> Superblock;
};

struct PlayerInfo {
    std::string Path;
    std::int64_t DiskLength = 0;
    std::array<PartitionEntry, 4> Table{};
    // The player could not be read past its first sector: what is known ends with the table.
    TransferResult ReadFailure;
    FirmwareKind Firmware = FirmwareKind::Neither;
    // The entry of the player's own system: boot-table entry 0 of its own firmware, or image 0
    // inside this installer's. Nothing when the firmware is neither.
    std::optional<ImageEntry> OwnSystem;
    // Image 1 and the loader of this installer's firmware; nothing in any other.
    std::optional<KernelInfo> Kernel;
    std::optional<LoaderInfo> Loader;
    std::optional<LinuxPartitionInfo> LinuxPartition;
    // Those that a restore of this player would take, newest first, from every folder read.
    std::vector<KeptBackup> Backups;
    // Each backups' folder read, the run's own first, and why it could not be listed; None when it
    // was, Missing when no backup was kept there yet.
    std::vector<BackupFolderState> BackupFolders;
};

// Reads the player that detection found, opened for shared reading only.
PlayerInfo ReadPlayerInfo(const PlayerDrive& drive);

} // namespace sorvex
