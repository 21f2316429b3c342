// POSIX shell: a single-quoted word is taken literally, except the single quote itself, which
// closes the quotes, stands escaped, and opens them again; so every path can be quoted.
#include "work/tool_script.h"

namespace sorvex {

const char* const ScriptLineEnd = "\n";
const bool ScriptNamesWorkFilesAlone = false;
// sh's 126 and 127 come only from a tool that is missing or may not be run, which waiting does not
// mend.
const std::optional<int> ToolNotStartedStatus;

std::optional<std::string> QuotedForScript(const std::string& path) {
    std::string quoted = "'";
    for (const char c : path) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

} // namespace sorvex
