// Detection: a drive that exists but cannot be opened or read is passed over; only a number that
// does not exist ends the scan. The system's own disks are passed over after their first sector
// is read, since finding them costs a look at the system's mounts.
#include "player/find_player.h"

#include "disk/apple_partition_map.h"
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
template <typename Found>
void ScanDrives(PlayerSearchNotes& notes, std::string& lastPath, Found found) {
    notes = PlayerSearchNotes{};
    for (int number = 0; number < DriveNumberCount; ++number) {
        PlayerDrive drive;
        drive.Path = platform::PhysicalDrivePath(number);
        lastPath = drive.Path;
        platform::OpenResult opened = platform::OpenForSharedRead(drive.Path);
        if (opened.error == platform::OpenError::NotFound) {
            return;
        }
        if (opened.error == platform::OpenError::NotAuthorized) {
            notes.NotAuthorized = true;
            return;
        }
        if (opened.error != platform::OpenError::None) {
            notes.DrivesRefused =
                notes.DrivesRefused || opened.error == platform::OpenError::Denied;
            continue;
        }
        Sector first{};
        if (opened.file.ReadAt(0, first) != static_cast<std::int64_t>(first.size())) {
            continue;
        }
        if (HasMacMapSignature(first)) {
            std::vector<std::uint8_t> start(MacMapBytes);
            const std::int64_t read = opened.file.ReadAt(0, start);
            if (read > 0 &&
                IsMacFormattedPlayer(std::span(start).first(static_cast<std::size_t>(read))) &&
                !platform::HoldsTheSystem(drive.Path)) {
                notes.MacFormatted.push_back(drive.Path);
            }
            continue;
        }
        if (HasPlayerSignature(first) && !platform::HoldsTheSystem(drive.Path)) {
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
    PlayerSearchNotes notes;
    const int number = FindPlayer(drive, notes);
    drivesRefused = notes.DrivesRefused;
    return number;
}

int FindPlayer(PlayerDrive& drive, PlayerSearchNotes& notes) {
    int foundNumber = -1;
    ScanDrives(notes, drive.Path, [&](int number, PlayerDrive player) {
        foundNumber = number;
        drive = std::move(player);
        return false;
    });
    return foundNumber;
}

std::vector<PlayerDrive> FindPlayers(PlayerSearchNotes& notes) {
    std::vector<PlayerDrive> players;
    std::string lastPath;
    ScanDrives(notes, lastPath, [&](int, PlayerDrive player) {
        players.push_back(std::move(player));
        return true;
    });
    return players;
}

} // namespace sorvex
