// The start of the installer's process: the application object, the window, the message loop.
#pragma once

#include "shell/window/window_services.h"
#include "ui/backend.h"

// Runs the installer's window on the backend until it is closed. An exception that reaches here
// is shown by the application object. The exit code is always 0.
int StartInstaller(ui::Backend& backend, const WindowServices& services);
