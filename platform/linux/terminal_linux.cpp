// A terminal on standard output is what isatty says it is.
#include "platform/terminal.h"

#include <unistd.h>

namespace sorvex::platform {

bool StandardOutputIsTerminal() {
    return isatty(STDOUT_FILENO) == 1;
}

} // namespace sorvex::platform
