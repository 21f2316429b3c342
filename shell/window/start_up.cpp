// The start of the installer's process.
#include "shell/window/start_up.h"

#include "shell/window/Unit1.h"

// Creates the window before hooking up interrupts, where the services offer that, and only then
// enters the message loop; an exception in one step skips the rest.
int StartInstaller(ui::Backend& backend, const WindowServices& services) {
    ui::TApplication application(backend);
    try {
        application.Initialize();
        application.CreateForm(Form1, services);
        if (services.CatchInterrupts) {
            services.CatchInterrupts(application);
        }
        application.Run();
    } catch (...) {
        application.HandleException();
    }
    return 0;
}
