// The bootmerge tests' system needs on Windows: a directory in the user's temporary directory
// (private to the user by its access list), and CreateProcessA with the streams handed over as
// inheritable file handles.
#include "tool_process.h"

#include <random>
#include <windows.h>

namespace tool_test {

namespace {

// One argument as the C run time splits command lines: quoted when it holds blanks or quotes or is
// empty; backslashes doubled only where a quote follows them.
std::string quoted(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) {
        return argument;
    }
    std::string text = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        text.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        text += c;
        backslashes = 0;
    }
    text.append(backslashes * 2, '\\');
    return text + "\"";
}

HANDLE inheritable_output(const std::filesystem::path& path) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileA(path.string().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

std::filesystem::path make_private_directory() {
    std::random_device random;
    const std::filesystem::path root = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto candidate = root / ("bootmerge-test-" + std::to_string(random()));
        std::error_code error;
        if (std::filesystem::create_directory(candidate, error)) {
            return candidate;
        }
    }
    return {};
}

std::optional<int> run_program(const std::string& program,
                               const std::vector<std::string>& arguments,
                               const std::filesystem::path& directory,
                               const std::filesystem::path& out, const std::filesystem::path& err) {
    std::string command_line = "bootmerge";
    for (const std::string& argument : arguments) {
        command_line += " " + quoted(argument);
    }
    const HANDLE out_file = inheritable_output(out);
    const HANDLE err_file = inheritable_output(err);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = INVALID_HANDLE_VALUE;
    startup.hStdOutput = out_file;
    startup.hStdError = err_file;
    PROCESS_INFORMATION process{};
    const bool started =
        out_file != INVALID_HANDLE_VALUE && err_file != INVALID_HANDLE_VALUE &&
        CreateProcessA(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       directory.string().c_str(), &startup, &process);
    CloseHandle(out_file);
    CloseHandle(err_file);
    if (!started) {
        return std::nullopt;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    const bool ended = GetExitCodeProcess(process.hProcess, &status) != 0;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (!ended) {
        return std::nullopt;
    }
    return static_cast<int>(status);
}

} // namespace tool_test
