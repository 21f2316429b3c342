// What sorvex-install tells its user about the system it runs on: the rights that raw disks need,
// and what to do when no player is found.
#pragma once

namespace sorvex {

// Completes "Reading and writing disks needs ...".
extern const char* const DiskRights;

// Follows "iPod is not found. ".
extern const char* const NotFoundAdvice;

} // namespace sorvex
