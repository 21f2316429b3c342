// The lock is a descriptor that logind hands out: it holds for as long as it stays open here, and
// goes with the process whatever way the process ends.
#include "platform/sleep_guard.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

namespace sorvex::platform {

struct SleepGuard::Lock {
    explicit Lock(int descriptor) : Descriptor(descriptor) {}
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    ~Lock() { close(Descriptor); }
    int Descriptor;
};

SleepGuard::SleepGuard() = default;
SleepGuard::SleepGuard(std::unique_ptr<Lock> lock) : lock_(std::move(lock)) {}
SleepGuard::SleepGuard(SleepGuard&&) noexcept = default;
SleepGuard& SleepGuard::operator=(SleepGuard&&) noexcept = default;
SleepGuard::~SleepGuard() = default;

bool SleepGuard::Held() const {
    return lock_ != nullptr;
}

SleepGuard SleepGuard::Hold(const std::string& why) {
    sd_bus* bus = nullptr;
    if (sd_bus_open_system(&bus) < 0) {
        return {};
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int descriptor = -1;
    if (sd_bus_call_method(bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                           "org.freedesktop.login1.Manager", "Inhibit", &error, &reply, "ssss",
                           "sleep:shutdown:idle", "Sorvex Installer", why.c_str(), "block") >= 0) {
        int lent = -1;
        // The reply owns the descriptor it carries: the lock keeps a copy of its own.
        if (sd_bus_message_read(reply, "h", &lent) >= 0) {
            descriptor = fcntl(lent, F_DUPFD_CLOEXEC, 3);
        }
    }
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    sd_bus_flush_close_unref(bus);
    if (descriptor < 0) {
        return {};
    }
    return SleepGuard(std::make_unique<Lock>(descriptor));
}

} // namespace sorvex::platform
