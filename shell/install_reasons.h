// The reason that the window and the console give for an install that did not complete, in
// English and in Japanese (Shift-JIS bytes, as the window layer expects its texts), and what the
// console tells its user to do next.
#pragma once

#include "install/install_failure.h"

#include <string>

namespace sorvex {

struct InstallReason {
    std::string English;
    std::string Japanese;
};

InstallReason ReasonFor(const InstallFailure& failure);

// One or two sentences for the console's user: what to do now. English, like the console.
std::string AdviceFor(const InstallFailure& failure);

} // namespace sorvex
