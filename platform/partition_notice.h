// Telling the system, after the last write, what the drive's partition table now is, so the new
// partitions are there without unplugging the player.
#pragma once

#include "platform/file.h"

#include <cstdint>
#include <vector>

namespace sorvex::platform {

// An entry of the table with sectors in it. Linux lists an entry of type 0 as a partition as long
// as it has sectors (the player's firmware partition is one); Windows takes type 0 for unused.
struct TablePartition {
    int Number;               // its entry in the table, 1 to 4
    std::int64_t FirstSector; // 512-byte sectors
    std::int64_t Sectors;
    std::uint8_t Type = 0; // the table's type byte; what the system lists does not carry it
};

enum class TableNotice {
    Seen,       // the system's partitions are now those of the table
    NotSeen,    // the system still has others: the player must be plugged in again
    NotADevice, // a disk image, which has no partitions of the system's to tell
};

// Told through the held handle, partition by partition where the system allows it (Linux: BLKPG
// for each partition that changed, never a rereading of the whole table, which drops every
// partition of a disk with anything in use; Windows: IOCTL_DISK_UPDATE_PROPERTIES), and then
// compared with what the system lists. Linux, as a user: udisks2 has the kernel reread the table,
// which it does only once the hold is given up; `held` is then a shared handle on the same disk.
TableNotice ShowNewPartitions(File& held, const std::vector<TablePartition>& table);

} // namespace sorvex::platform
