// sorvex-install run through /bin/sh as a user runs it, its output and exit status collected.
#pragma once

#include "tests/fixtures/bytes.h"

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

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
    std::FILE* pipe = popen(command.c_str(), "r");
    Outcome outcome{-1, ""};
    std::array<char, 4096> buffer{};
    while (const std::size_t count = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
        outcome.output.append(buffer.data(), count);
    }
    const int status = pclose(pipe);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

inline bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace sorvex
