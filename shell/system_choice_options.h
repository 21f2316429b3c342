// The command-line options that choose the system to install (--kernel, --root-image and their
// companions), read the same way by the console and by the window.
#pragma once

#include "install/chosen_system.h"

#include <optional>
#include <string>

namespace sorvex {

// Whether any of the options was given.
bool SystemChosen(const SystemChoice& choice);

// The word after the option at argv[i], when it is that option's value rather than the next
// option; taking it moves i past it.
std::optional<std::string> ValueAfter(int& i, int argc, char** argv);

struct OptionTaken {
    // The option at argv[i] is one of the system choice's.
    bool Taken = false;
    // Why it cannot be followed (no value, or a second, different one); empty when it can.
    std::string Wrong{};
};

// Takes the option at argv[i] into choice when it is one of the system choice's, moving i past
// its value.
OptionTaken TakeSystemChoiceOption(SystemChoice& choice, int& i, int argc, char** argv);

// None of the options goes without the file it is about, a hash is one as published, and the root
// filesystem is either written or kept.
std::optional<std::string> SystemChoiceContradiction(const SystemChoice& choice);

} // namespace sorvex
