// The real operations behind the wizard window: the system's language, detection on the machine's
// drives, the process's work files, and the install sequence run with the window.
#pragma once

#include "shell/window/window_services.h"

#include <string>

// The installer reads its root images from InstallerPath, its own delivered file; given is the
// system chosen on the command line.
WindowServices InstallerServices(std::string installerPath, sorvex::SystemChoice given = {});
