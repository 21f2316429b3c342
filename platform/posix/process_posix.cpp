// The script runs under /bin/sh, started with posix_spawn; waitpid with WNOHANG asks after it.
#include "platform/process.h"

#include <cerrno>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <vector>

// StartScript launches the script without waiting and returns its process id, or -1, and
// PollProcess takes that id to ask for its state without blocking. The script inherits this
// program's environment.
extern char** environ;

namespace sorvex::platform {

std::int64_t StartScript(const std::string& scriptPath) {
    std::string shell = "sh";
    std::string script = scriptPath;
    std::vector<char*> arguments{shell.data(), script.data(), nullptr};
    pid_t process = 0;
    if (posix_spawn(&process, "/bin/sh", nullptr, nullptr, arguments.data(), environ) != 0) {
        return -1;
    }
    return process;
}

ProcessStatus PollProcess(std::int64_t process) {
    int status = 0;
    const pid_t answer = waitpid(static_cast<pid_t>(process), &status, WNOHANG);
    // 0 means the child has not ended; an interrupted call is simply asked again at the next poll.
    if (answer == 0 || (answer < 0 && errno == EINTR)) {
        return {ProcessState::Running, 0};
    }
    // Exited or Killed is told once: waitpid then reaps the child, and a later poll gives Lost.
    if (answer < 0) {
        return {ProcessState::Lost, 0};
    }
    if (WIFSIGNALED(status)) {
        return {ProcessState::Killed, WTERMSIG(status)};
    }
    return {ProcessState::Exited, WEXITSTATUS(status)};
}

} // namespace sorvex::platform
