// The window's command line: the options that choose the system to install, as the console reads
// them. Anything else is left to the window system (Qt takes its own options) and otherwise passed
// over, as the window always has.
#pragma once

#include "install/chosen_system.h"

#include <string>

struct WindowCommandLine {
    sorvex::SystemChoice System;
    // Why the command line cannot be followed as it stands; empty when it can.
    std::string Wrong;
};

WindowCommandLine ReadWindowCommandLine(int argc, char** argv);

// The program's exit status for a wrong command line, the console's.
inline constexpr int WrongCommandLineStatus = 2;
