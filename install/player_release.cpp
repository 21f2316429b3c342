// The table is told through the held handle before it is given up, so no other program sees the
// disk between the last write and the notice (except as a user on Linux, where the kernel rereads
// the table only once the hold is given up); the eject comes last, once the system has the table.
#include "install/player_release.h"

#include "platform/drive_eject.h"

namespace sorvex {

std::vector<platform::TablePartition> TablePartitionsOf(const Sector& sectorZero) {
    std::vector<platform::TablePartition> partitions;
    for (int entry = 1; entry <= 4; ++entry) {
        const PartitionEntry e = ReadPartitionEntry(sectorZero, entry);
        if (e.sectorCount != 0) {
            partitions.push_back({entry, e.firstSector, e.sectorCount, e.type});
        }
    }
    return partitions;
}

PlayerRelease ReleasePlayer(platform::File held, const Sector& newSectorZero, bool eject) {
    PlayerRelease release;
    const platform::TableNotice notice =
        platform::ShowNewPartitions(held, TablePartitionsOf(newSectorZero));
    release.TableSeen = notice != platform::TableNotice::NotSeen;
    if (!eject) {
        return release;
    }
    const platform::EjectOutcome outcome = platform::EjectDrive(std::move(held));
    switch (outcome.Result) {
    case platform::EjectResult::Ejected:
        release.Eject = EjectState::Ejected;
        break;
    case platform::EjectResult::NotADevice:
        release.Eject = EjectState::NotADrive;
        break;
    case platform::EjectResult::Failed:
        release.Eject = EjectState::Failed;
        release.EjectError = outcome.Why;
        break;
    }
    return release;
}

} // namespace sorvex
