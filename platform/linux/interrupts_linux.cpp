// The handler does only what is safe inside a signal handler: lock-free atomics and one write to
// a self-pipe, whose read end an event loop can poll beside its own descriptors.
#include "platform/interrupts.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace sorvex::platform {

namespace {

constexpr int Interrupts[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<int> count{0};
std::atomic<int> first{0};
// Written before the handlers are installed and never changed after, so the handler may read them.
std::atomic<int> wakeRead{-1};
std::atomic<int> wakeWrite{-1};
std::atomic<bool> caught{false};

static_assert(std::atomic<int>::is_always_lock_free, "the handler needs lock-free counters");

extern "C" void OnInterrupt(int signal) {
    const int savedErrno = errno;
    int none = 0;
    first.compare_exchange_strong(none, signal);
    count.fetch_add(1);
    const int descriptor = wakeWrite.load();
    if (descriptor >= 0) {
        const char byte = 1;
        // A full pipe is readable already; nothing more to do.
        [[maybe_unused]] const ssize_t written = write(descriptor, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

void CatchInterrupts() {
    if (caught.exchange(true)) {
        return;
    }
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead.store(ends[0]);
        wakeWrite.store(ends[1]);
    }
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : Interrupts) {
        sigaddset(&action.sa_mask, signal);
    }
    for (const int signal : Interrupts) {
        struct sigaction previous {};
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
            continue;
        }
        sigaction(signal, &action, nullptr);
    }
}

int InterruptCount() {
    return count.load();
}

int FirstInterrupt() {
    return first.load();
}

void EndAsInterrupted() {
    const int signal = first.load();
    if (signal == 0) {
        return;
    }
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(signal, &standard, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    // Only if the signal could not end us: the shell's convention for a death by signal.
    _exit(128 + signal);
}

std::intptr_t InterruptWakeHandle() {
    return wakeRead.load();
}

void ClearInterruptWake() {
    const int descriptor = wakeRead.load();
    if (descriptor < 0) {
        return;
    }
    char bytes[64];
    for (;;) {
        const ssize_t got = read(descriptor, bytes, sizeof(bytes));
        if (got <= 0 && !(got < 0 && errno == EINTR)) {
            return;
        }
    }
}

} // namespace sorvex::platform
