// What follows the last write: the system told of the new partition table, so the new Linux
// partition is there without unplugging the player, and the player flushed and ejected, so that
// its own screen says it may be unplugged. Neither is part of the install: the player is whole
// either way, and the user is told what did not happen.
#pragma once

#include "disk/sector.h"
#include "platform/file.h"
#include "platform/partition_notice.h"

#include <string>
#include <vector>

namespace sorvex {

enum class EjectState {
    NotAsked,  // --no-eject
    NotADrive, // a disk image: nothing to eject
    Ejected,
    Failed,
};

struct PlayerRelease {
    // The system lists the partitions of the table written (or the drive is a disk image).
    bool TableSeen = true;
    EjectState Eject = EjectState::NotAsked;
    // The system's reason for a failed eject.
    std::string EjectError;
};

// The table's entries that have sectors, in entry order, whatever their type.
std::vector<platform::TablePartition> TablePartitionsOf(const Sector& sectorZero);

// Gives up the held player after a completed install.
PlayerRelease ReleasePlayer(platform::File held, const Sector& newSectorZero, bool eject);

} // namespace sorvex
