// On Windows the tool is an .exe and the script a .bat run by the command processor.
#include "work/work_files.h"

namespace sorvex {

const char* const ToolSuffix = ".exe";
const char* const ScriptSuffix = ".bat";

} // namespace sorvex
