// Detection: a drive that exists but cannot be opened or read is passed over; only a number that
// does not exist ends the scan.
#include "player/find_player.h"

#include "disk/sector.h"
#include "platform/drives.h"
#include "platform/file.h"

namespace sorvex {

int FindPlayer(PlayerDrive& drive) {
    bool drivesRefused = false;
    return FindPlayer(drive, drivesRefused);
}

int FindPlayer(PlayerDrive& drive, bool& drivesRefused) {
    drivesRefused = false;
    for (int number = 0; number < DriveNumberCount; ++number) {
        drive.Path = platform::PhysicalDrivePath(number);
        platform::OpenResult opened = platform::OpenForSharedRead(drive.Path);
        if (opened.error == platform::OpenError::NotFound) {
            return -1;
        }
        if (opened.error != platform::OpenError::None) {
            drivesRefused = drivesRefused || opened.error == platform::OpenError::Denied;
            continue;
        }
        Sector first{};
        if (opened.file.ReadAt(0, first) == static_cast<std::int64_t>(first.size()) &&
            HasPlayerSignature(first)) {
            drive.Identity = opened.file.Identity().value_or(platform::FileIdentity{});
            drive.Length = opened.file.Length();
            drive.SectorZero = first;
            return number;
        }
    }
    return -1;
}

} // namespace sorvex
