// sorvex-install --info: what each attached player carries, or the one --drive names, printed
// without writing to it and without asking anything.
#pragma once

#include <string>

namespace sorvex {

// False when no player was found (or drivePath is not one): what went wrong has been said.
bool ShowPlayerInfo(const std::string& drivePath);

} // namespace sorvex
