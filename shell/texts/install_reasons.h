// The reason that the window and the console give for an install or a restore that did not
// complete, in English and in Japanese (Shift-JIS bytes, as the window layer expects its texts),
// and what the console tells its user to do next.
#pragma once

#include "install/install_failure.h"

#include <string>

namespace sorvex {

struct InstallReason {
    std::string English;
    std::string Japanese;
};

// Which of a session's two runs failed: an install, or a restore from a backup. A failure's cause
// reads the same for both; what was stopped, and what to run again, differ.
enum class Operation { Install, Restore };

InstallReason ReasonFor(const InstallFailure& failure, Operation operation = Operation::Install);

// One or two sentences for the console's user: what to do now. English, like the console.
std::string AdviceFor(const InstallFailure& failure, Operation operation = Operation::Install);

} // namespace sorvex
