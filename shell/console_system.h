// What the installer tells its user about the system it runs on: the rights that raw disks need,
// what to do when no player is found, where the work files go, and how a path is written on its
// command line.
#pragma once

#include <string>

namespace sorvex {

// Completes "Reading and writing disks needs ...".
extern const char* const DiskRights;

// Follows "iPod is not found. ".
extern const char* const NotFoundAdvice;

// The environment variable that names the temporary directory, where the work files go.
extern const char* const TemporaryDirectoryVariable;

// The path as one word of a command line that the user pastes into this system's command
// interpreter: it reaches the program unchanged, and nothing in it runs.
std::string CommandLineWord(const std::string& path);

} // namespace sorvex
