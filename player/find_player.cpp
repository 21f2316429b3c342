// Detection: a drive that exists but cannot be opened or read is passed over; only a number that
// does not exist ends the scan. The system's own disks are passed over after their first sector
// is read, since finding them costs a look at the system's mounts.
#include "player/find_player.h"

#include "disk/sector.h"
#include "platform/drives.h"
#include "platform/file.h"
#include "platform/system_disk.h"

namespace sorvex {

int FindPlayer(PlayerDrive& drive) {
    bool drivesRefused = false;
    return FindPlayer(drive, drivesRefused);
}

namespace {

// Calls found(number, drive) for each player in drive order until it returns false; lastPath is
// the path of the last drive looked at.
template <typename Found> void ScanDrives(bool& drivesRefused, std::string& lastPath, Found found) {
    drivesRefused = false;
    for (int number = 0; number < DriveNumberCount; ++number) {
        PlayerDrive drive;
        drive.Path = platform::PhysicalDrivePath(number);
        lastPath = drive.Path;
        platform::OpenResult opened = platform::OpenForSharedRead(drive.Path);
        if (opened.error == platform::OpenError::NotFound) {
            return;
        }
        if (opened.error != platform::OpenError::None) {
            drivesRefused = drivesRefused || opened.error == platform::OpenError::Denied;
            continue;
        }
        Sector first{};
        if (opened.file.ReadAt(0, first) == static_cast<std::int64_t>(first.size()) &&
            HasPlayerSignature(first) && !platform::HoldsTheSystem(drive.Path)) {
            drive.Identity = opened.file.Identity().value_or(platform::FileIdentity{});
            drive.Length = opened.file.Length();
            drive.SectorZero = first;
            if (!found(number, std::move(drive))) {
                return;
            }
        }
    }
}

} // namespace

int FindPlayer(PlayerDrive& drive, bool& drivesRefused) {
    int foundNumber = -1;
    ScanDrives(drivesRefused, drive.Path, [&](int number, PlayerDrive player) {
        foundNumber = number;
        drive = std::move(player);
        return false;
    });
    return foundNumber;
}

std::vector<PlayerDrive> FindPlayers(bool& drivesRefused) {
    std::vector<PlayerDrive> players;
    std::string lastPath;
    ScanDrives(drivesRefused, lastPath, [&](int, PlayerDrive player) {
        players.push_back(std::move(player));
        return true;
    });
    return players;
}

} // namespace sorvex
