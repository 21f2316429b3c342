// Running the tool script as a process of its own, asking without waiting whether it ended, and
// ending it with everything it started.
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
// The script's standard output and standard error go into messagesPath, created anew and for the
// owner only, so that a failing tool's own words can reach the user; its input is empty.
// POSIX: /bin/sh in the installer's current directory, the script's path as one argument of its
// own, in a process group of its own, so that a terminal's Ctrl-C reaches only the installer,
// which decides what to stop. Windows: cmd.exe in the script's directory, the script's file name
// quoted on its command line, in a job object that ends everything in it once the installer's
// handle to it closes, so no tool outlives a killed installer. -1 when the process cannot be
// started.
std::int64_t StartScript(const std::string& scriptPath, const std::string& messagesPath);

// Asks once whether the process has ended, without waiting. Once it reports the end, the process
// is gone and must not be asked again. (On Windows that end also ends whatever the script left
// running in its job.)
ProcessStatus PollProcess(std::int64_t process);

// Ends the script and everything it started (POSIX: SIGTERM to its process group, SIGKILL after a
// short grace; Windows: the whole job) and waits for their end, so that no process of it is left
// running or unreaped; the process is gone afterwards, as after PollProcess reported its end.
// Safe on a process that has ended but was not yet polled; does nothing with one that PollProcess
// or EndProcess has already seen end.
void EndProcess(std::int64_t process);

} // namespace sorvex::platform
