// The script runs under the command processor, started hidden with CreateProcessA;
// WaitForSingleObject with a time-out of 0 asks after it. The command processor is started in the
// script's own directory and given the script's file name alone: on its command line "%NAME%"
// would expand even inside quotes, and only the directory, never the generated file name, can
// hold a "%".
#include "platform/process.h"

#include <windows.h>

namespace sorvex::platform {

namespace {

// The user's %ComSpec% as the system itself uses it, else the system's own cmd.exe.
std::string CommandProcessor() {
    char path[MAX_PATH];
    DWORD length = GetEnvironmentVariableA("ComSpec", path, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        return std::string(path, length);
    }
    length = GetSystemDirectoryA(path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return "";
    }
    return std::string(path, length) + "\\cmd.exe";
}

// The installer's own start-up information, its window hidden. No handle is inherited, so none
// of the installer's standard handles is passed on either.
STARTUPINFOA HiddenStartup() {
    STARTUPINFOA startup{};
    GetStartupInfoA(&startup);
    startup.cb = sizeof(startup);
    startup.dwFlags = (startup.dwFlags & ~STARTF_USESTDHANDLES) | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.cbReserved2 = 0;
    startup.lpReserved2 = nullptr;
    return startup;
}

} // namespace

std::int64_t StartScript(const std::string& scriptPath) {
    const std::string::size_type separator = scriptPath.find_last_of("\\/");
    if (separator == std::string::npos) {
        return -1;
    }
    const std::string directory = scriptPath.substr(0, separator + 1);
    const std::string name = scriptPath.substr(separator + 1);
    const std::string processor = CommandProcessor();
    if (name.empty() || processor.empty() || name.find_first_of("\"%") != std::string::npos) {
        return -1;
    }
    // /d: no AutoRun commands of the user's; /q: the script's lines are not echoed; /v:off: "!"
    // stays literal; /s /c ""name"": the outer quotes are taken off and the name stays quoted.
    std::string commandLine = "\"" + processor + "\" /d /q /v:off /s /c \"\"" + name + "\"\"";
    STARTUPINFOA startup = HiddenStartup();
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(processor.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        directory.c_str(), &startup, &process)) {
        return -1;
    }
    CloseHandle(process.hThread);
    return reinterpret_cast<std::intptr_t>(process.hProcess);
}

ProcessStatus PollProcess(std::int64_t process) {
    const HANDLE handle = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(process));
    switch (WaitForSingleObject(handle, 0)) {
    case WAIT_TIMEOUT:
        return {ProcessState::Running, 0};
    case WAIT_OBJECT_0: {
        DWORD code = 0;
        const bool known = GetExitCodeProcess(handle, &code) != 0;
        CloseHandle(handle);
        return known ? ProcessStatus{ProcessState::Exited, static_cast<int>(code)}
                     : ProcessStatus{ProcessState::Lost, 0};
    }
    default:
        CloseHandle(handle);
        return {ProcessState::Lost, 0};
    }
}

} // namespace sorvex::platform
