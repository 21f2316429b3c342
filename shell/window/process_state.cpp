// The installer's process-wide state, with its start values.
#include "shell/window/process_state.h"

int JapaneseUi = 0;
int InstallDone = 0;
std::string FailureText;
