// The bootmerge tests' system needs on POSIX: mkdtemp, and fork and exec with redirected streams.
// A step that fails in the child before the exec sends its number and errno back through a pipe
// that the exec closes, so that a run that never started is told apart from one that ended.
#include "tool_process.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tool_test {

namespace {

// The child's steps before the program runs, in the order it takes them.
const char* const child_steps[] = {"open of the output file",
                                   "open of the error file",
                                   "dup2 of the output",
                                   "dup2 of the error",
                                   "chdir",
                                   "execv"};

// Travels through the pipe as raw bytes, which works because both ends are the same program. It is
// far smaller than the size up to which POSIX pipe writes are atomic, so it does not arrive in
// pieces.
struct child_report {
    int step = 0;
    int error = 0;
};

std::string system_failure(const std::string& call, int error) {
    return call + " failed: " + std::strerror(error) + " (errno " + std::to_string(error) + ")";
}

// errno is read before anything else can change it. _exit skips the exit handlers and stream
// buffers copied from the parent, which would otherwise run or be flushed twice.
[[noreturn]] void child_fails(int report_pipe, int step) {
    const child_report report{step, errno};
    [[maybe_unused]] const ssize_t written = write(report_pipe, &report, sizeof report);
    _exit(127);
}

} // namespace

std::filesystem::path make_private_directory() {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the six X characters in this very string,
    // so it needs a writable buffer, and the string then holds the real name.
    std::string base =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/bootmerge-test-XXXXXX";
    if (mkdtemp(base.data()) == nullptr) {
        return {};
    }
    return base;
}

run_outcome run_program(const std::string& program, const std::vector<std::string>& arguments,
                        const std::filesystem::path& directory, const std::filesystem::path& out,
                        const std::filesystem::path& err) {
    // execv wants pointers to writable characters, so the arguments are copied. The pointers are
    // taken only once the list is complete, because growing it could move the strings. All this
    // happens before the fork, which leaves the child little to do.
    std::vector<std::string> copies{"bootmerge"};
    copies.insert(copies.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : copies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    int report_pipe[2];
    // With close-on-exec, a successful exec closes the child's writing end, and the parent reads
    // end of file instead of a report.
    if (pipe2(report_pipe, O_CLOEXEC) != 0) {
        return {std::nullopt, system_failure("pipe2", errno)};
    }
    const pid_t child = fork();
    if (child == 0) {
        close(report_pipe[0]);
        const int out_file = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out_file < 0) {
            child_fails(report_pipe[1], 0);
        }
        const int err_file = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (err_file < 0) {
            child_fails(report_pipe[1], 1);
        }
        if (dup2(out_file, 1) < 0) {
            child_fails(report_pipe[1], 2);
        }
        if (dup2(err_file, 2) < 0) {
            child_fails(report_pipe[1], 3);
        }
        // The directory is changed after both files are open, so relative stream paths refer to
        // the caller's directory. A relative program path, however, is looked up from the new one.
        if (chdir(directory.c_str()) != 0) {
            child_fails(report_pipe[1], 4);
        }
        execv(program.c_str(), argv.data());
        child_fails(report_pipe[1], 5);
    }
    // Saved at once, since the close below may overwrite errno.
    const int fork_error = errno;
    // While the parent held this end open, its own read would never see end of file and would wait
    // forever.
    close(report_pipe[1]);
    if (child < 0) {
        close(report_pipe[0]);
        return {std::nullopt, system_failure("fork", fork_error)};
    }
    child_report report;
    ssize_t got = 0;
    do {
        got = read(report_pipe[0], &report, sizeof report);
    } while (got < 0 && errno == EINTR);
    close(report_pipe[0]);

    int wait_status = 0;
    pid_t waited = 0;
    // The child is waited for even when it sent a report, so that none is left behind as a zombie.
    do {
        waited = waitpid(child, &wait_status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited != child) {
        return {std::nullopt, system_failure("waitpid", errno)};
    }
    // Tested before the exit status, because a child that failed early also exits, with 127. A
    // program that itself ends with 127 sends no report and keeps its status.
    if (got == static_cast<ssize_t>(sizeof report)) {
        // The step is an index into child_steps, so a step added or moved there needs the numbers
        // in the child_fails calls changed too.
        return {std::nullopt, system_failure(std::string("the child's ") + child_steps[report.step],
                                             report.error)};
    }
    if (WIFSIGNALED(wait_status)) {
        return {std::nullopt, "ended by signal " + std::to_string(WTERMSIG(wait_status))};
    }
    if (!WIFEXITED(wait_status)) {
        return {std::nullopt,
                "did not end normally (wait status " + std::to_string(wait_status) + ")"};
    }
    // Only the low eight bits of an exit status survive on POSIX, so a program that exits with -1
    // is seen as 255.
    return {WEXITSTATUS(wait_status), {}};
}

} // namespace tool_test
