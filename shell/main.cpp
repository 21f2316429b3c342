// sorvex-installer: the wizard window on Qt, with the installer's real services. Its root images
// are read from its own delivered file.
#include "platform/own_program.h"
#include "shell/installer_services.h"
#include "shell/start_up.h"
#include "ui/qt/qt_backend.h"

int main(int argc, char** argv) {
    ui::QtBackend backend(argc, argv);
    return StartInstaller(backend, InstallerServices(sorvex::platform::OwnProgramPath()));
}
