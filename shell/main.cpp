// sorvex-installer: the wizard window on Qt, with the installer's real services. Its root images
// are read from its own delivered file.
#include "platform/interrupts.h"
#include "platform/own_program.h"
#include "shell/installer_services.h"
#include "shell/start_up.h"
#include "ui/qt/qt_backend.h"

int main(int argc, char** argv) {
    ui::QtBackend backend(argc, argv);
    const int code = StartInstaller(backend, InstallerServices(sorvex::platform::OwnProgramPath()));
    // The window has closed and taken its work files along; a signal that closed it ends the
    // process the way it asked to.
    sorvex::platform::EndAsInterrupted();
    return code;
}
