// The work files through which the install steps hand data to each other and to the firmware
// tool, and their removal.
#pragma once

#include <string>

namespace sorvex {

// The ten work paths, named once. Empty until NameWorkFiles fills them.
struct WorkFiles {
    std::string ToolPath;         // unique name 1 + ToolSuffix, made owner-executable
    std::string KernelPath;       // unique name 2
    std::string LoaderPath;       // unique name 3
    std::string RuntimePath;      // the work directory + "cygwin1.dll"; never created by us
    std::string BootSectorPath;   // unique name 4
    std::string AppleImagePath;   // unique name 5
    std::string SectorZeroPath;   // unique name 6
    std::string FirmwareDumpPath; // unique name 7
    std::string NewFirmwarePath;  // unique name 8
    std::string ScriptPath;       // unique name 9 + ScriptSuffix
    // What the tool's script writes to its standard output and error, in the work directory.
    std::string ToolMessagesPath;
    // Where the names live, ending in a path separator: this run's private directory where the
    // system has one.
    std::string Directory;
};

// The extensions appended to unique names 1 and 9; each platform's own.
extern const char* const ToolSuffix;
extern const char* const ScriptSuffix;

// Makes the work directory and the nine unique names in it (their empty files now exist), and an
// empty owner-executable file under ToolPath for the tool to be written into. False, with nothing
// left behind, when any of it cannot be made.
bool NameWorkFiles(WorkFiles& files);

// Deletes every file that naming or the sequence made under these names, the unique names behind
// ToolPath and ScriptPath and the tool's messages included, then the work directory, and empties
// the record. Never deletes a name that naming did not make, nor anything outside the work
// directory. True when the work directory is gone (or was never made).
bool RemoveWorkFiles(WorkFiles& files);

} // namespace sorvex
