// polkit's text agent, pkttyagent, registered for this process alone (--process), and only where
// no other agent already answers for it (--fallback), as systemctl runs it. It closes the notify
// descriptor once registered, or by exiting when it cannot be; either way the program goes on. Its
// fixed path keeps the user's PATH from choosing what asks for the password. It shares the
// program's terminal and process group, so Ctrl-C reaches it too, and ends with the program
// however that ends (PR_SET_PDEATHSIG).
#include "platform/linux/disk_channel.h"
#include "platform/password_agent.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sorvex::platform {

namespace {

constexpr char AgentProgram[] = "/usr/bin/pkttyagent";
// An agent that neither registers nor exits in this time is left to run; the program goes on.
constexpr int RegistrationWait = 10000; // milliseconds

} // namespace

TerminalPasswordAgent::TerminalPasswordAgent() {
    if (!isatty(STDIN_FILENO) || !DisksThroughUdisks()) {
        return;
    }
    int notify[2];
    if (pipe2(notify, O_CLOEXEC) != 0) {
        return;
    }
    const std::string program = std::to_string(getpid());
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        close(notify[0]);
        if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent ||
            fcntl(notify[1], F_SETFD, 0) != 0) {
            _exit(127);
        }
        const std::string descriptor = std::to_string(notify[1]);
        execl(AgentProgram, AgentProgram, "--process", program.c_str(), "--notify-fd",
              descriptor.c_str(), "--fallback", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(notify[1]);
    if (child > 0) {
        process_ = child;
        // The agent writes nothing: its end of the pipe closing (POLLHUP) is the whole message.
        pollfd registered{notify[0], POLLIN, 0};
        while (poll(&registered, 1, RegistrationWait) < 0 && errno == EINTR) {
        }
    }
    close(notify[0]);
}

TerminalPasswordAgent::~TerminalPasswordAgent() {
    if (process_ > 0) {
        kill(static_cast<pid_t>(process_), SIGTERM);
        while (waitpid(static_cast<pid_t>(process_), nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

} // namespace sorvex::platform
