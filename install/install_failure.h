// Why an install did not complete: the cause as the system reported it, sorted into what the user
// can act on, with where it happened and whether the player had been written by then. The install
// session fills it; each front end turns it into its own words.
#pragma once

#include "install/install_step.h"

#include <cstdint>
#include <string>
#include <utility>

namespace sorvex {

enum class FailureCause {
    NotFound,            // no player is attached, or it went away
    NoRights,            // the system refused the player to this user
    NotAuthorized,       // polkit did not let udisks2 open the player for this user (a password
                         // refused or not given)
    InUse,               // another program has the player or one of its partitions open or mounted
    Changed,             // not the disk that was checked, or its content changed since
    NoSpace,             // the work files do not fit where they go
    WorkFilesFailed,     // the work files could not be made or written for another reason
    PlayerUnreadable,    // a read of the player failed
    PlayerDoesNotFit,    // the player's own partition table does not fit the plan
    PlayerDamaged,       // the player's own system in its firmware area is not whole
    KernelTooLarge,      // the kernel chosen does not fit beside the player's own system
    NoRootToKeep,        // the root filesystem was to be kept, and the player has none of this
                         // installer's
    UnfinishedInstall,   // an install was cut off on this player, and the backup of its own
                         // firmware that finishing it needs is not kept here
    InstallerUnreadable, // the installer's own file cannot be read
    InstallerIncomplete, // the installer's own file does not carry both root filesystem images
    InstallerDamaged,    // something it carries differs from what its build put in
    ToolFailed,          // the firmware tool failed or built nothing usable
    BackupFailed,        // the backup could not be written, or did not read back whole
    NoBackup,            // a restore found no backup of this player
    BackupUnusable,      // the backup to restore is damaged, or not of this player
    WriteFailed,         // a write to the player failed
    ReadBackDiffers,     // what the player's disk holds after a write is not what was written
    Stopped,             // stopped at the user's request before anything was written
    SeveralPlayers,      // more than one player is attached and none was chosen
    MacFormatted,        // the only player found carries a Mac's partition map, not a PC table
};

struct InstallFailure {
    FailureCause Cause = FailureCause::NotFound;
    InstallStep Step = InstallStep::HoldPlayer;
    // Whether anything had been written to the player when the install ended.
    bool PlayerWritten = false;
    // What the cause is about: the partition or drive in use, the directory that is full, the file
    // that failed. Empty where the cause says it all.
    std::string Subject;
    // More of the cause: the mount point, the tool's own message, the rule of the plan that failed.
    std::string Detail;
    // The byte position of a read or write that failed, on the player or in the file; -1 if none.
    std::int64_t Position = -1;
    // For NoSpace: the bytes the work files need. For KernelTooLarge: the kernel's length.
    std::int64_t BytesNeeded = 0;
    // For KernelTooLarge: the largest kernel this player has room for.
    std::int64_t RoomLeft = 0;
};

inline InstallFailure FailureOf(FailureCause cause, std::string subject = "",
                                std::string detail = "", std::int64_t position = -1) {
    InstallFailure failure;
    failure.Cause = cause;
    failure.Subject = std::move(subject);
    failure.Detail = std::move(detail);
    failure.Position = position;
    return failure;
}

} // namespace sorvex
