// The two-line script that runs the firmware tool: first it splits the player's own image out of
// the saved firmware area, then it builds the new firmware from that image, the kernel and the
// loader.
#pragma once

#include "work/work_files.h"

#include <optional>
#include <string>

namespace sorvex {

// Between the script's two lines: CR LF on Windows, LF on POSIX.
extern const char* const ScriptLineEnd;

// Whether the script names the work files by their names alone, as it runs in the work directory
// (Windows: the command processor reads a script in the console's code page, in which a directory
// named in another script's letters cannot be written; the names the work files get are ASCII).
extern const bool ScriptNamesWorkFilesAlone;

// The script's exit status when its command processor could not start the tool at all (Windows:
// the tool's file held by another program, such as a scanner looking at the file just written);
// nullopt where no such passing hold is known.
extern const std::optional<int> ToolNotStartedStatus;

// A path as one word that the script's command processor takes literally; nullopt for a path
// that it cannot be made to take so.
std::optional<std::string> QuotedForScript(const std::string& path);

// The script's bytes: line 1, ScriptLineEnd, line 2, and no line end after it. Every path is
// quoted; the fixed words and their order are those of the tool's command line. nullopt when a
// path cannot be quoted.
std::optional<std::string> ToolScriptText(const WorkFiles& files);

} // namespace sorvex
