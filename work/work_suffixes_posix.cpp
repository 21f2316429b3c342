// On POSIX the tool is a native program and the script a shell script.
#include "work/work_files.h"

namespace sorvex {

const char* const ToolSuffix = ".bin";
const char* const ScriptSuffix = ".sh";

} // namespace sorvex
