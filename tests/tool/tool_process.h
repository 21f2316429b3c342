// What the bootmerge tests need from the operating system, one file per system: a private
// directory, and the tool run to its end with its streams caught in files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tool_test {

// A new directory under the system's temporary directory that only this user may enter; empty
// when none could be made.
std::filesystem::path make_private_directory();

// What became of one run: the exit status when the program ran to its end; else no status, and
// the call that failed with the system's error, for the test's failure message.
struct run_outcome {
    std::optional<int> status;
    std::string failure;
};

// Runs the program with the arguments (the name "bootmerge" first, as a shell would give it) in
// the directory, its standard output and error written to the two files.
run_outcome run_program(const std::string& program, const std::vector<std::string>& arguments,
                        const std::filesystem::path& directory, const std::filesystem::path& out,
                        const std::filesystem::path& err);

} // namespace tool_test
