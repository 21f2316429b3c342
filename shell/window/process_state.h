// The installer's process-wide state that the window owns: the language, whether the install has
// completed, and the failure message once a player has been found.
#pragma once

#include <string>

// 1 once the system's default language was found to be Japanese at window creation; never cleared.
extern int JapaneseUi;
// 1 once the install (or restore) sequence has completed; the next click on Button1 closes the
// window.
extern int InstallDone;
// "Failed In Installation" once a player has been found at window creation, else empty.
extern std::string FailureText;
