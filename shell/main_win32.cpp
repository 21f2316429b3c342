// SorvexInstaller.exe: the wizard window on Win32, with the installer's real services. Its root
// images are read from its own delivered file.
#include "platform/interrupts.h"
#include "platform/own_program.h"
#include "shell/installer_services.h"
#include "shell/start_up.h"
#include "ui/win32/win32_backend.h"

int main() {
    ui::Win32Backend backend;
    const int code = StartInstaller(backend, InstallerServices(sorvex::platform::OwnProgramPath()));
    // The window has closed and taken its work files along; a signal that closed it ends the
    // process the way it asked to.
    sorvex::platform::EndAsInterrupted();
    return code;
}
