// Running the tool script as a process of its own and asking, without waiting, whether it ended.
#pragma once

#include <cstdint>
#include <string>

namespace sorvex::platform {

enum class ProcessState {
    Running,
    Exited, // ended by itself; code is its exit status
    Killed, // ended by a signal; code is the signal's number
    Lost,   // the system knows no such process of ours any more
};

struct ProcessStatus {
    ProcessState state = ProcessState::Lost;
    int code = 0;
};

// Starts the system's command processor on the script, hidden, with the installer's environment.
// POSIX: /bin/sh in the installer's current directory, the script's path as one argument of its
// own. Windows: cmd.exe in the script's directory, the script's file name quoted on its command
// line. -1 when the process cannot be started.
std::int64_t StartScript(const std::string& scriptPath);

// Asks once whether the process has ended, without waiting. Once it reports the end, the process
// is gone and must not be asked again.
ProcessStatus PollProcess(std::int64_t process);

} // namespace sorvex::platform
