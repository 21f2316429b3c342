// Whether the console front end talks to a person at a terminal or writes into a file or pipe.
#pragma once

namespace sorvex::platform {

bool StandardOutputIsTerminal();

} // namespace sorvex::platform
