// The temporary directory and the unique files in it through which the install steps hand data on.
#pragma once

#include <cstdint>
#include <string>

namespace sorvex::platform {

// The system's temporary directory, in which the work directory is made ("" when unknown).
std::string TemporaryDirectory();

// A directory for this run's work files, ending in a path separator, or "" when none can be had.
// Where the system allows it, a new directory that no other user can enter.
std::string CreateWorkDirectory();

// Gives the work directory back once it is empty; a directory that still holds files stays.
bool RemoveWorkDirectory(const std::string& directory);

// A new unique name in the directory, starting with the prefix; its empty file now exists. ""
// when no name could be made.
std::string CreateUniqueFile(const std::string& directory, const std::string& prefix);

// A new empty file that only its owner may read, write and run; false when the path exists.
bool CreateOwnerExecutableFile(const std::string& path);

// The bytes that this user may still write in the directory's file system, or -1 when the system
// will not tell.
std::int64_t FreeSpace(const std::string& directory);

// Removes one file; false when it was not there or could not be removed. (Not "DeleteFile": the
// Windows headers take that name for a macro.)
bool RemoveFile(const std::string& path);

} // namespace sorvex::platform
