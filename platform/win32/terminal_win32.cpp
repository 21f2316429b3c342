// Standard output is a console when the console will tell its mode; a file or a pipe will not.
#include "platform/terminal.h"

#include <windows.h>

namespace sorvex::platform {

bool StandardOutputIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

} // namespace sorvex::platform
