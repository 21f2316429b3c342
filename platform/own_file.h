// The installer's own file, from which it reads the root images appended to it.
#pragma once

#include <string>

namespace sorvex::platform {

// The path of the running executable, or "" when the system cannot say.
std::string OwnExecutablePath();

} // namespace sorvex::platform
