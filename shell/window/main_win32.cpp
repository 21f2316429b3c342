// SorvexInstaller.exe: the wizard window on Win32, with the installer's real services. Its root
// images are read from its own delivered file.
#include "platform/interrupts.h"
#include "platform/native_path.h"
#include "platform/own_program.h"
#include "shell/window/installer_services.h"
#include "shell/window/start_up.h"
#include "shell/window/window_command_line.h"
#include "ui/application.h"
#include "ui/win32/win32_backend.h"

#include <filesystem>
#include <string>
#include <vector>

// The command line as the system holds it, in UTF-16, so that a path outside the ANSI code page
// reaches the installer whole, in UTF-8 as every path above the platform layer is.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.push_back(sorvex::platform::Utf8Path(std::filesystem::path(argv[i])));
    }
    std::vector<char*> pointers;
    for (std::string& argument : arguments) {
        pointers.push_back(argument.data());
    }
    const WindowCommandLine commandLine = ReadWindowCommandLine(argc, pointers.data());

    ui::Win32Backend backend;
    // A program without a console says it in a box.
    if (!commandLine.Wrong.empty()) {
        ui::TApplication application(backend);
        application.Initialize();
        application.ShowMessage("SorvexInstaller: " + commandLine.Wrong);
        return WrongCommandLineStatus;
    }
    const int code = StartInstaller(
        backend, InstallerServices(sorvex::platform::OwnProgramPath(), commandLine.System));
    // The window has closed and taken its work files along; a signal that closed it ends the
    // process the way it asked to.
    sorvex::platform::EndAsInterrupted();
    return code;
}
