// sorvex-install run through /bin/sh as a user runs it, its output and exit status collected.
#pragma once

#include "tests/fixtures/bytes.h"
#include "tests/fixtures/program_run.h"

#include <string>

namespace sorvex {

struct Outcome {
    int status;
    std::string output; // standard output and standard error together
};

// The installer run through /bin/sh, its input given, after what `before` sets up in that shell;
// `launcher` (words of the shell, such as setpriv and its options) starts it where given.
inline Outcome RunInstaller(const std::string& arguments, const std::string& input = "",
                            const std::string& installer = DELIVERED_INSTALLER,
                            const std::string& before = "", const std::string& launcher = "") {
    const std::string command = before + "printf %s " + fixtures::Quoted(input) + " | " + launcher +
                                (launcher.empty() ? "" : " ") + fixtures::Quoted(installer) + " " +
                                arguments + " 2>&1";
    const fixtures::CapturedRun run = fixtures::RunCapturing({"/bin/sh", "-c", command});
    return {run.status, run.output};
}

inline bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace sorvex
