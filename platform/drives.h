// Physical drives by number, as detection walks them.
#pragma once

#include <string>

namespace sorvex::platform {

// The path of physical drive N. When SORVEX_DRIVE_DIR is set, drive N is the disk image
// DIR/drive<N>.img. A drive that does not exist gets a path whose open fails with NotFound.
std::string PhysicalDrivePath(int number);

} // namespace sorvex::platform
