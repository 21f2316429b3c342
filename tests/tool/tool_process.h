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

// Runs the program with the arguments (the name "bootmerge" first, as a shell would give it) in
// the directory, its standard output and error written to the two files. The exit status, or
// empty when the program could not be run or did not end normally.
std::optional<int> run_program(const std::string& program,
                               const std::vector<std::string>& arguments,
                               const std::filesystem::path& directory,
                               const std::filesystem::path& out, const std::filesystem::path& err);

} // namespace tool_test
