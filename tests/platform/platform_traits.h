// What the platform test must know of the system it runs on, beside the fixtures' system traits.
#pragma once

#include "platform/file.h"

#include <cstdint>
#include <filesystem>
#include <functional>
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

// Whether the system's default language is Japanese, as read from where the system keeps it: its
// language identifier (Windows), its locale setting files (Linux).
bool SystemSettingIsJapanese();

// What std::filesystem reports for the tool's messages file, where files have permissions of their
// own; empty where a file inherits its directory's access.
extern const std::optional<std::filesystem::perms> OwnerOnlyFilePermissions;

// Scripts for the system's command processor, run under this file name. The talking one writes
// "to-output" to its standard output and "to-error" to its standard error and exits with 3; the
// quick one writes "done" and exits with 5; the reading one writes "no-input" when its input is
// empty at once. The long one leaves a process of its own running in the background, writes
// "started" and waits a minute; the stubborn one does the same but ignores a polite request to end,
// where the system has such requests.
extern const char* const ScriptName;
extern const char* const TalkingScript;
extern const char* const QuickScript;
extern const char* const ReadingScript;
extern const char* const LongScript;
extern const std::optional<std::string> StubbornScript;

// Watches the processes of a started script: looked at while it runs, the answer asked for after
// it was ended tells what of it is still there ("" when nothing is).
std::function<std::string()> WatchScriptProcesses(std::int64_t process);

} // namespace sorvex::fixtures
