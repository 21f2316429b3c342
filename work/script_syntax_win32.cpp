// The command processor's ".bat": between double quotes it takes blanks, "&", "|", "<", ">",
// "(", ")" and "^" literally, and "!" too with delayed expansion off, as the script is started.
// Only "%" still expands there; "%%" stands for one. A double quote cannot be escaped inside
// quotes at all, and a control character could end the line, so paths with either are refused;
// Windows allows neither in a file name.
#include "work/tool_script.h"

namespace sorvex {

const char* const ScriptLineEnd = "\r\n";
const bool ScriptNamesWorkFilesAlone = true;
// The command processor's word for every program it could not start, whatever CreateProcess said:
// Windows' "is not recognized", Wine's "Can't recognize".
const std::optional<int> ToolNotStartedStatus = 9009;

std::optional<std::string> QuotedForScript(const std::string& path) {
    std::string quoted = "\"";
    for (const char c : path) {
        if (c == '"' || static_cast<unsigned char>(c) < 0x20) {
            return std::nullopt;
        }
        quoted += c;
        if (c == '%') {
            quoted += '%';
        }
    }
    return quoted + "\"";
}

} // namespace sorvex
