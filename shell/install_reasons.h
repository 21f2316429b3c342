// The one-line reasons that the install sequence gives for a failed or stopped install, in English
// and in Japanese (Shift-JIS bytes, as the window layer expects its texts).
#pragma once

#include "shell/install_sequence.h"

namespace sorvex {

struct InstallReason {
    const char* English;
    const char* Japanese;
};

InstallReason FailureReason(InstallStep step);

// The sequence was stopped at the user's request before anything was written.
InstallReason StoppedReason();

} // namespace sorvex
