// SorvexInstaller.exe: the wizard window on Win32, with the installer's real services. Its root
// images are read from its own delivered file.
#include "platform/own_program.h"
#include "shell/installer_services.h"
#include "shell/start_up.h"
#include "ui/win32/win32_backend.h"

int main() {
    ui::Win32Backend backend;
    return StartInstaller(backend, InstallerServices(sorvex::platform::OwnProgramPath()));
}
