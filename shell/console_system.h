// What the installer tells its user about the system it runs on: the rights that raw disks need,
// what to do when no player is found, and where the work files go.
#pragma once

namespace sorvex {

// Completes "Reading and writing disks needs ...".
extern const char* const DiskRights;

// Follows "iPod is not found. ".
extern const char* const NotFoundAdvice;

// The environment variable that names the temporary directory, where the work files go.
extern const char* const TemporaryDirectoryVariable;

} // namespace sorvex
