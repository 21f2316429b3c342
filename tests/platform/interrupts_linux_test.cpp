// Interrupts on POSIX, each case in a child process of its own, so that the signals and the caught
// handlers never touch the test runner: counted, not deadly, woken on, ended by at the end; and
// kept away from the tool, whose process group a terminal's Ctrl-C does not reach.
#include "platform/interrupts.h"
#include "platform/process.h"
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/test_directory.h"

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace sorvex::platform {
namespace {

struct ChildEnd {
    std::string report; // what the child wrote before it ended
    int status = 0;     // as waitpid gives it
};

// Runs the body in a forked child whose interrupt signals start at their default actions. The
// child reports what the body returns, then ends through EndAsInterrupted, else with status 0.
ChildEnd InChild(const std::function<std::string()>& body) {
    int channel[2];
    if (pipe(channel) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            std::signal(signal, SIG_DFL);
        }
        const std::string report = body();
        [[maybe_unused]] const ssize_t written = write(channel[1], report.data(), report.size());
        close(channel[1]);
        EndAsInterrupted();
        _exit(0);
    }
    close(channel[1]);
    ChildEnd end;
    char buffer[256];
    for (ssize_t got; (got = read(channel[0], buffer, sizeof(buffer))) > 0;) {
        end.report.append(buffer, static_cast<std::size_t>(got));
    }
    close(channel[0]);
    waitpid(child, &end.status, 0);
    return end;
}

bool Readable(std::intptr_t descriptor) {
    pollfd watched{static_cast<int>(descriptor), POLLIN, 0};
    return poll(&watched, 1, 0) == 1 && (watched.revents & POLLIN) != 0;
}

std::string HowItEnded(int status) {
    if (WIFSIGNALED(status)) {
        return "signal " + std::to_string(WTERMSIG(status));
    }
    return "exit " + std::to_string(WEXITSTATUS(status));
}

TEST(Interrupts, AreCountedAndEndTheProcessOnlyWhenAsked) {
    struct Case {
        std::vector<int> ignoredBefore;
        std::vector<int> raised;
        std::string report; // count, first, wake before and after clearing
        std::string end;
    };
    const Case cases[] = {
        {{}, {SIGINT, SIGINT, SIGTERM}, "3 2 ready cleared", "signal 2"},
        {{}, {SIGHUP, SIGINT}, "2 1 ready cleared", "signal 1"},
        {{}, {SIGTERM}, "1 15 ready cleared", "signal 15"},
        {{}, {}, "0 0 quiet cleared", "exit 0"},
        // A background job's SIGINT and nohup's SIGHUP stay the user's choice.
        {{SIGINT, SIGHUP}, {SIGHUP, SIGINT, SIGTERM}, "1 15 ready cleared", "signal 15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        const ChildEnd end = InChild([&c] {
            if (InterruptWakeHandle() != -1) {
                return std::string("a wake handle before catching");
            }
            for (const int signal : c.ignoredBefore) {
                std::signal(signal, SIG_IGN);
            }
            CatchInterrupts();
            CatchInterrupts();
            for (const int signal : c.raised) {
                raise(signal);
            }
            const std::intptr_t wake = InterruptWakeHandle();
            std::string report = std::to_string(InterruptCount()) + " " +
                                 std::to_string(FirstInterrupt()) +
                                 (Readable(wake) ? " ready" : " quiet");
            ClearInterruptWake();
            return report + (Readable(wake) ? " still-ready" : " cleared");
        });
        EXPECT_EQ(end.report, c.report);
        EXPECT_EQ(HowItEnded(end.status), c.end);
    }
}

// The wake descriptor is not handed to the tool, and a second interrupt after clearing wakes the
// loop again.
TEST(Interrupts, WakeAgainAfterClearingAndStayOutOfStartedPrograms) {
    const ChildEnd end = InChild([] {
        CatchInterrupts();
        const std::intptr_t wake = InterruptWakeHandle();
        raise(SIGINT);
        ClearInterruptWake();
        raise(SIGTERM);
        std::string report = Readable(wake) ? "ready" : "quiet";
        report += " " + std::to_string(InterruptCount());
        report +=
            (fcntl(static_cast<int>(wake), F_GETFD) & FD_CLOEXEC) != 0 ? " cloexec" : " inherited";
        return report;
    });
    EXPECT_EQ(end.report, "ready 2 cloexec");
    EXPECT_EQ(HowItEnded(end.status), "signal 2");
}

// The child leads a group of its own, as a shell's job does; the SIGINT it sends to its group is
// what a terminal's Ctrl-C does. The script, had it been in that group, would have died of it
// whatever the timing, as its shell is there from the start.
TEST(Interrupts, ATerminalsInterruptReachesTheInstallerButNotTheTool) {
    fixtures::TestDirectory directory;
    const std::string script = directory.File("script.sh");
    const std::string text = "sleep 0.5\nexit 7\n";
    fixtures::WriteFile(script, fixtures::Bytes(text.begin(), text.end()));
    const ChildEnd end = InChild([&] {
        setpgid(0, 0);
        CatchInterrupts();
        const std::int64_t process = StartScript(script, directory.File("messages.txt"));
        if (process < 0) {
            return std::string("not started");
        }
        std::string report =
            getpgid(static_cast<pid_t>(process)) == process ? "own-group" : "shared-group";
        kill(0, SIGINT);
        ProcessStatus status;
        while ((status = PollProcess(process)).state == ProcessState::Running) {
            usleep(5000);
        }
        const bool exited = status.state == ProcessState::Exited;
        return report + (exited ? " exit " : " killed ") + std::to_string(status.code) + " " +
               std::to_string(InterruptCount());
    });
    EXPECT_EQ(end.report, "own-group exit 7 1");
    EXPECT_EQ(HowItEnded(end.status), "signal 2");
}

} // namespace
} // namespace sorvex::platform
