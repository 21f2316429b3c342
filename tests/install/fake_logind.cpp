/*
 * Starts a private bus daemon on a socket in a test directory, points this process's system bus
 * address at it and, when asked to serve, answers Inhibit from a thread of its own. Each call is
 * recorded and given the write end of a new pipe, while the read end stays here, so a hang-up on
 * that end tells that the lock was let go. The serving thread and the test share the requests and
 * read ends under one mutex.
 */
#include "tests/install/fake_logind.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

extern char** environ;

namespace sorvex::fixtures {

namespace {

constexpr char AddressVariable[] = "DBUS_SYSTEM_BUS_ADDRESS";

// The daemon is spawned without waiting for it, so its socket is polled for; a path that exists
// but is not a socket counts as not ready.
bool WaitForSocket(const std::string& path) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    struct stat status {};
    while (stat(path.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode)) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

int Inhibit(sd_bus_message* call, void* self, sd_bus_error* error) {
    return FakeLogind::Inhibit(call, self, error);
}

const sd_bus_vtable Manager[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Inhibit", "ssss", "h", Inhibit, SD_BUS_VTABLE_UNPRIVILEGED), SD_BUS_VTABLE_END};

} // namespace

FakeLogind::FakeLogind(bool serve) {
    const std::string socket = directory_.File("bus");
    const std::string address = "unix:path=" + socket;
    std::string config = "--config-file=/usr/share/dbus-1/session.conf";
    std::string listen = "--address=" + address;
    // Writable arrays, since posix_spawnp takes char* arguments. Without a fork, daemon_ is the
    // daemon's own process, the one the destructor signals and waits for.
    char program[] = "dbus-daemon";
    char noFork[] = "--nofork";
    char* arguments[] = {program, config.data(), listen.data(), noFork, nullptr};
    if (posix_spawnp(&daemon_, program, nullptr, nullptr, arguments, environ) != 0) {
        daemon_ = -1;
        return;
    }
    if (!WaitForSocket(socket)) {
        return;
    }
    if (const char* previous = std::getenv(AddressVariable)) {
        hadAddress_ = true;
        previousAddress_ = previous;
    }
    setenv(AddressVariable, address.c_str(), 1);
    if (!serve) {
        running_ = true;
        return;
    }
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0) {
        return;
    }
    // The name is taken before the constructor returns, so that the first call finds it.
    if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
        sd_bus_negotiate_fds(bus, 1) < 0 || sd_bus_start(bus) < 0 ||
        sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/login1",
                                 "org.freedesktop.login1.Manager", Manager, this) < 0 ||
        sd_bus_request_name(bus, "org.freedesktop.login1", 0) < 0) {
        // No thread has taken the connection yet, so it is closed here; past this point Serve owns
        // it and closes it.
        sd_bus_flush_close_unref(bus);
        return;
    }
    running_ = true;
    server_ = std::thread([this, bus] { Serve(bus); });
}

FakeLogind::~FakeLogind() {
    // The thread is joined first: after that nothing adds to locks_, which can then be walked
    // without the mutex. The daemon is reaped before directory_, which holds its socket, is
    // destroyed.
    stop_ = true;
    if (server_.joinable()) {
        server_.join();
    }
    for (const int lock : locks_) {
        close(lock);
    }
    if (daemon_ > 0) {
        kill(daemon_, SIGTERM);
        waitpid(daemon_, nullptr, 0);
    }
    if (hadAddress_) {
        setenv(AddressVariable, previousAddress_.c_str(), 1);
    } else {
        unsetenv(AddressVariable);
    }
}

std::vector<InhibitRequest> FakeLogind::Requests() const {
    const std::lock_guard<std::mutex> guard(mutex_);
    return requests_;
}

int FakeLogind::LocksHeld() const {
    const std::lock_guard<std::mutex> guard(mutex_);
    int held = 0;
    for (const int lock : locks_) {
        pollfd state{lock, POLLIN, 0};
        // An empty pipe with a write end still open gives 0; once the last write end closes, poll
        // reports a hang-up and gives 1. With three locks handed out and one closed, the count is
        // 2.
        if (poll(&state, 1, 0) == 0) {
            ++held;
        }
    }
    return held;
}

bool FakeLogind::LocksComeDownTo(int count) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Waits for exactly count, not at most count: fewer locks held also ends in false after five
    // seconds.
    while (LocksHeld() != count) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

int FakeLogind::Inhibit(void* message, void* self, void*) {
    auto* call = static_cast<sd_bus_message*>(message);
    auto* logind = static_cast<FakeLogind*>(self);
    const char* texts[4] = {};
    if (sd_bus_message_read(call, "ssss", &texts[0], &texts[1], &texts[2], &texts[3]) < 0) {
        return -EINVAL;
    }
    int ends[2];
    // Close-on-exec keeps a program started meanwhile from inheriting the write end and so holding
    // the lock open.
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return -errno;
    }
    {
        // Recorded before the reply goes out, so a caller that has its answer already finds its
        // request in Requests().
        const std::lock_guard<std::mutex> guard(logind->mutex_);
        logind->requests_.push_back({texts[0], texts[1], texts[2], texts[3]});
        logind->locks_.push_back(ends[0]);
    }
    // The reply carries a copy of the descriptor: only the caller's keeps the lock.
    const int result = sd_bus_reply_method_return(call, "h", ends[1]);
    close(ends[1]);
    return result;
}

void FakeLogind::Serve(void* opened) {
    auto* bus = static_cast<sd_bus*>(opened);
    while (!stop_) {
        if (sd_bus_process(bus, nullptr) > 0) {
            continue;
        }
        // Waits at most 50 ms (the argument is in microseconds), which bounds how long the
        // destructor's join waits for stop_ to be seen.
        sd_bus_wait(bus, 50'000);
    }
    sd_bus_flush_close_unref(bus);
}

} // namespace sorvex::fixtures
