// The bootmerge tests' system needs on Windows: a directory in the user's temporary directory
// (private to the user by its access list), and CreateProcessA with the streams handed over as
// inheritable file handles. A run that could not be started names the call that failed and its
// error, so that a fault of the system under the test is not taken for one of the tool.
#include "tests/fixtures/windows_failure.h"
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

// A handle closed when the run is done with it, whatever the way out.
struct owned_handle {
    HANDLE handle;
    explicit owned_handle(HANDLE h) : handle(h) {}
    owned_handle(const owned_handle&) = delete;
    owned_handle& operator=(const owned_handle&) = delete;
    ~owned_handle() {
        if (handle != INVALID_HANDLE_VALUE && handle != nullptr) {
            CloseHandle(handle);
        }
    }
    bool valid() const { return handle != INVALID_HANDLE_VALUE && handle != nullptr; }
};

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

run_outcome run_program(const std::string& program, const std::vector<std::string>& arguments,
                        const std::filesystem::path& directory, const std::filesystem::path& out,
                        const std::filesystem::path& err) {
    std::string command_line = "bootmerge";
    for (const std::string& argument : arguments) {
        command_line += " " + quoted(argument);
    }
    const owned_handle out_file(inheritable_output(out));
    if (!out_file.valid()) {
        return {std::nullopt,
                sorvex::fixtures::WindowsFailure("CreateFileA of " + out.string(), GetLastError())};
    }
    const owned_handle err_file(inheritable_output(err));
    if (!err_file.valid()) {
        return {std::nullopt,
                sorvex::fixtures::WindowsFailure("CreateFileA of " + err.string(), GetLastError())};
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = INVALID_HANDLE_VALUE;
    startup.hStdOutput = out_file.handle;
    startup.hStdError = err_file.handle;
    PROCESS_INFORMATION started{};
    if (!CreateProcessA(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        directory.string().c_str(), &startup, &started)) {
        return {std::nullopt, sorvex::fixtures::WindowsFailure("CreateProcessA", GetLastError())};
    }
    const owned_handle process(started.hProcess);
    const owned_handle thread(started.hThread);
    if (WaitForSingleObject(process.handle, INFINITE) != WAIT_OBJECT_0) {
        return {std::nullopt,
                sorvex::fixtures::WindowsFailure("WaitForSingleObject", GetLastError())};
    }
    DWORD status = 0;
    if (!GetExitCodeProcess(process.handle, &status)) {
        return {std::nullopt,
                sorvex::fixtures::WindowsFailure("GetExitCodeProcess", GetLastError())};
    }
    return {static_cast<int>(status), {}};
}

} // namespace tool_test
