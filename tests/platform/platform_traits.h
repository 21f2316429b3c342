// What the platform test must know of the system it runs on, beside the fixtures' system traits.
#pragma once

#include "platform/file.h"

#include <filesystem>
#include <optional>
#include <string>

namespace sorvex::fixtures {

// The path of physical drive N where no drive directory is set, when the system names its drives
// without looking at the machine (Windows); empty where the name depends on the machine's disks.
std::optional<std::string> FixedSystemDrivePath(int number);

// Makes inside directory something that exists but that no open of the installer can use, and
// returns its path with the error that every open reports for it: a link that loops (Linux), a
// folder (Windows).
std::pair<std::string, platform::OpenError> MakeUnopenable(const std::string& directory);

// An exclusive opener shuts shared readers out and a shared reader shuts exclusive writers out
// (Windows share modes); elsewhere the exclusive openers only shut each other out.
extern const bool SharedAndExclusiveShutEachOtherOut;

// Uncached writes off sector boundaries fail as Windows fails them; elsewhere the layer writes
// them through the cache's way.
extern const bool UncachedWritesNeedSectorBoundaries;

// What std::filesystem reports for a file made by CreateOwnerExecutableFile, where the system
// gives files permissions of their own (Linux); empty where a file inherits its directory's access.
extern const std::optional<std::filesystem::perms> OwnerExecutableFilePermissions;

// The system keeps its default language as a language identifier.
extern const bool SystemHasALanguageId;

} // namespace sorvex::fixtures
