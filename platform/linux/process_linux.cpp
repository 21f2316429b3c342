// The script runs under /bin/sh, started with posix_spawn as the leader of a process group of its
// own, so that the group's number reaches everything the script starts; waitpid with WNOHANG asks
// after it. Only processes started here and not yet seen to end are signalled: once reaped, a
// group's number may come to name a stranger's group.
#include "platform/process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace sorvex::platform {

namespace {

// Long enough for a tool to finish a write and remove what it made; short enough for a user who
// is waiting for the installer to stop.
constexpr std::chrono::milliseconds TermGrace{2000};
// Killed processes are gone at once; their zombies wait for their parent or for init.
constexpr std::chrono::milliseconds KillGrace{2000};
constexpr std::chrono::milliseconds PollPause{5};

std::mutex startedLock;
std::set<pid_t> started;

bool Forget(pid_t leader) {
    const std::lock_guard<std::mutex> hold(startedLock);
    return started.erase(leader) == 1;
}

bool Known(pid_t leader) {
    const std::lock_guard<std::mutex> hold(startedLock);
    return started.count(leader) == 1;
}

// The messages file, new and the owner's, on a descriptor above the standard three so that moving
// it onto them in the child cannot clash with itself.
int OpenMessages(const std::string& path) {
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        return -1;
    }
    int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor >= 0 && descriptor <= STDERR_FILENO) {
        const int higher = fcntl(descriptor, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        close(descriptor);
        descriptor = higher;
    }
    return descriptor;
}

// Reaps the leader once it has ended, and waits until no process of its group is left or the
// time is up; true when none is left.
bool AwaitGroupEnd(pid_t leader, bool& reaped, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (!reaped) {
            int status = 0;
            const pid_t answer = waitpid(leader, &status, WNOHANG);
            reaped = answer == leader || (answer < 0 && errno == ECHILD);
        }
        if (reaped && kill(-leader, 0) != 0 && errno == ESRCH) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(PollPause);
    }
}

} // namespace

std::int64_t StartScript(const std::string& scriptPath, const std::string& messagesPath) {
    const int messages = OpenMessages(messagesPath);
    if (messages < 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, messages, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, messages, STDERR_FILENO);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Whatever the installer holds open without close-on-exec is not the tool's business.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setpgroup(&attributes, 0);
    // However the installer was started, the tool answers the signals that EndProcess sends.
    sigset_t standard;
    sigemptyset(&standard);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&standard, signal);
    }
    posix_spawnattr_setsigdefault(&attributes, &standard);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF |
                                              POSIX_SPAWN_SETSIGMASK);

    std::string shell = "sh";
    std::string script = scriptPath;
    std::vector<char*> arguments{shell.data(), script.data(), nullptr};
    pid_t process = 0;
    const int failure =
        posix_spawn(&process, "/bin/sh", &actions, &attributes, arguments.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(messages);
    if (failure != 0) {
        return -1;
    }
    const std::lock_guard<std::mutex> hold(startedLock);
    started.insert(process);
    return process;
}

ProcessStatus PollProcess(std::int64_t process) {
    const pid_t leader = static_cast<pid_t>(process);
    if (!Known(leader)) {
        return {ProcessState::Lost, 0};
    }
    int status = 0;
    const pid_t answer = waitpid(leader, &status, WNOHANG);
    if (answer == 0 || (answer < 0 && errno == EINTR)) {
        return {ProcessState::Running, 0};
    }
    Forget(leader);
    if (answer < 0) {
        return {ProcessState::Lost, 0};
    }
    if (WIFSIGNALED(status)) {
        return {ProcessState::Killed, WTERMSIG(status)};
    }
    return {ProcessState::Exited, WEXITSTATUS(status)};
}

void EndProcess(std::int64_t process) {
    const pid_t leader = static_cast<pid_t>(process);
    if (!Forget(leader)) {
        return;
    }
    kill(-leader, SIGTERM);
    // A stopped process would hold the termination until it is continued.
    kill(-leader, SIGCONT);
    bool reaped = false;
    if (AwaitGroupEnd(leader, reaped, TermGrace)) {
        return;
    }
    kill(-leader, SIGKILL);
    AwaitGroupEnd(leader, reaped, KillGrace);
    while (!reaped) {
        int status = 0;
        const pid_t answer = waitpid(leader, &status, 0);
        reaped = answer == leader || (answer < 0 && errno != EINTR);
    }
}

} // namespace sorvex::platform
