// Brings BootSectorTemplate out into its work file. Stands where the payload store's extraction
// of the template will stand; that one replaces this file.
#pragma once

#include <string>

namespace sorvex {

// Writes the 512 template bytes to the path, replacing what it held; false when that fails.
bool ExtractBootSectorTemplate(const std::string& bootSectorPath);

} // namespace sorvex
