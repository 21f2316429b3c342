// What the installer tells its user about the system it runs on: the rights that raw disks need,
// how to run it when no player is found, where the work files go, and how a path is written on its
// command line.
#pragma once

#include <string>

namespace sorvex {

// Completes "Run ... again with ...", where the disks were refused to the program.
extern const char* const DiskRights;

// What reading and writing disks takes on this system, for the usage text: one or two lines.
extern const char* const DiskAccess;

// What follows "Backups are kept in ...": the other folders a run reads, in whole lines, or
// nothing.
extern const char* const OtherBackupFolders;

// Completes "Attach the player and run ... again": how the program is run to see the disks.
extern const char* const NotFoundRights;

// The environment variable that names the temporary directory, where the work files go.
extern const char* const TemporaryDirectoryVariable;

// The path as one word of a command line that the user pastes into this system's command
// interpreter: it reaches the program unchanged, and nothing in it runs.
std::string CommandLineWord(const std::string& path);

} // namespace sorvex
