// sorvex-installer: the wizard window on Qt, with the installer's real services. Its root images
// are read from its own delivered file.
#include "platform/interrupts.h"
#include "platform/own_program.h"
#include "shell/window/installer_services.h"
#include "shell/window/start_up.h"
#include "shell/window/window_command_line.h"
#include "ui/qt/qt_backend.h"

#include <cstdio>

int main(int argc, char** argv) {
    const WindowCommandLine commandLine = ReadWindowCommandLine(argc, argv);
    if (!commandLine.Wrong.empty()) {
        std::fprintf(stderr, "sorvex-installer: %s\n", commandLine.Wrong.c_str());
        return WrongCommandLineStatus;
    }
    ui::QtBackend backend(argc, argv);
    const int code = StartInstaller(
        backend, InstallerServices(sorvex::platform::OwnProgramPath(), commandLine.System));
    // The window has closed and taken its work files along; a signal that closed it ends the
    // process the way it asked to.
    sorvex::platform::EndAsInterrupted();
    return code;
}
