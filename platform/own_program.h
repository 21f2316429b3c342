// The installer's own program file, whose end carries the root-filesystem images.
#pragma once

#include <string>

namespace sorvex::platform {

// The full path of the running program, or "" when the system does not tell it.
std::string OwnProgramPath();

} // namespace sorvex::platform
