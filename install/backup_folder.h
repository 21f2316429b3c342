// The backups' folder: whether it is there to be listed, or can be made to keep a backup in, and
// when not, what is in the way (a link to nothing, something that is not a folder, a folder that
// cannot be read), named for what it is rather than by the error a later call would give.
#pragma once

#include "platform/file.h"
#include "platform/path_kind.h"

#include <string>

namespace sorvex {

enum class BackupFolderProblem {
    None,
    Missing,      // not there, nor anything in the way of making it: no backup was kept yet
    DanglingLink, // it, or a folder above it, is a link to something that does not exist
    NotAFolder,   // it, or a folder above it, is a file, a FIFO, a device or a socket
    Unreadable,   // the system will not tell what it is, or will not list it
};

struct BackupFolderState {
    BackupFolderProblem Problem = BackupFolderProblem::None;
    // The backups' folder.
    std::string Folder{};
    // What is in the way: the folder itself, or the path above it that is not a folder.
    std::string Where{};
    // DanglingLink: where the link points (empty where the system does not say).
    std::string LinkTarget{};
    // NotAFolder: what it is.
    platform::PathKind Kind = platform::PathKind::Folder;
    // Unreadable: why, as the system said.
    platform::OpenError Error = platform::OpenError::None;
};

// Looks at the folder and, while they are missing, at the folders above it. Opens nothing.
BackupFolderState LookAtBackupFolder(const std::string& directory);

// One English line, such as "the backups' folder /x is a link to /y, which does not exist";
// empty for None.
std::string BackupFolderText(const BackupFolderState& state);

} // namespace sorvex
