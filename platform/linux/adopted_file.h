// A descriptor made a File that owns it: the ones this program opens itself, and the ones that
// another process opened and handed over (udisks2's OpenDevice), read, written and closed alike.
#pragma once

#include "platform/file.h"

namespace sorvex::platform {

File AdoptedFile(int descriptor);

} // namespace sorvex::platform
