// What a path names, told without opening it. A file that comes from outside the installer (a
// backup named by the user or found in the backups' folder) is opened for reading only once it is
// known to be a regular file, so that a FIFO is never waited on and a device never opened; and a
// folder that cannot be used is named for what it is instead of by the error a later call gives.
#pragma once

#include "platform/file.h"

#include <string>

namespace sorvex::platform {

enum class PathKind {
    Missing, // nothing by that name
    File,    // a regular file
    Folder,
    Fifo,            // a named pipe, whose reads wait for a writer
    CharacterDevice, // POSIX only
    BlockDevice,     // POSIX only
    Socket,          // POSIX only
    DanglingLink,    // a symbolic link to something that does not exist
    Unknown,         // the system would not tell (see Error)
};

struct PathLook {
    PathKind Kind = PathKind::Unknown;
    // DanglingLink: where the link points, as it says (empty where the system does not tell).
    std::string LinkTarget;
    // Unknown: why the system would not tell.
    OpenError Error = OpenError::None;
};

// Links are followed, as opening the path would follow them.
PathLook LookAtPath(const std::string& path);

} // namespace sorvex::platform
