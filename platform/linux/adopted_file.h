// A descriptor that another process opened and handed over (udisks2's OpenDevice), made a File
// that owns it: read, written and closed as the files this program opens itself.
#pragma once

#include "platform/file.h"

namespace sorvex::platform {

File AdoptedFile(int descriptor);

} // namespace sorvex::platform
