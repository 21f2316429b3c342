// The watch's thread runs an sd-event loop over every source at once: the system bus connection
// with udisks2's signals, or udev's monitor; inotify on the drive directory; a timer that settles
// a burst; and a descriptor that tells it to end. Only the eventfd of the wake handle crosses
// between that thread and the program's.
//
// Where udisks2 answers, its signals are followed rather than udev's events: a user's detection
// asks udisks2 for the disks, and udev reports a disk before udisks2 has taken it in, so a search
// on udev's word could miss the disk and nothing would come later to look again.
#include "platform/drive_directory.h"
#include "platform/drive_watch.h"

#include <array>
#include <cerrno>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <system_error>
#include <systemd/sd-bus.h>
#include <systemd/sd-device.h>
#include <systemd/sd-event.h>
#include <thread>
#include <unistd.h>

namespace sorvex::platform {

namespace {

constexpr char Udisks[] = "org.freedesktop.UDisks2";
constexpr std::uint64_t SettleMicroseconds = DriveWatch::SettleTime * 1000ULL;
// How late the settle timer may fire, so that sd-event need not wake for it on the microsecond.
constexpr std::uint64_t SettleAccuracy = 10'000;

// What says an image in the drive directory came, went or was written in full.
constexpr std::uint32_t FolderChanges =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ONLYDIR;

int NewEventDescriptor() {
    const int descriptor = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (descriptor < 0) {
        throw std::system_error(errno, std::generic_category(), "eventfd");
    }
    return descriptor;
}

void Signal(int descriptor) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(descriptor, &one, sizeof one);
}

} // namespace

struct DriveWatch::Watcher {
    Watcher();
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;
    ~Watcher();

    // Something changed: the wake handle is made ready SettleTime after the last such call.
    void Changed();

    void FollowUdisks();
    void FollowUdev();
    void FollowDriveDirectory();

    static int OnUdisksSignal(sd_bus_message*, void* watcher, sd_bus_error*) {
        static_cast<Watcher*>(watcher)->Changed();
        return 0;
    }
    static int OnUdevEvent(sd_device_monitor*, sd_device*, void* watcher) {
        static_cast<Watcher*>(watcher)->Changed();
        return 0;
    }
    static int OnFolderEvent(sd_event_source*, int descriptor, std::uint32_t, void* watcher) {
        alignas(inotify_event) std::array<char, 4096> events{};
        while (read(descriptor, events.data(), events.size()) > 0) {
        }
        static_cast<Watcher*>(watcher)->Changed();
        return 0;
    }
    static int OnSettled(sd_event_source*, std::uint64_t, void* wake) {
        Signal(*static_cast<int*>(wake));
        return 0;
    }
    static int OnStop(sd_event_source* source, int, std::uint32_t, void*) {
        return sd_event_exit(sd_event_source_get_event(source), 0);
    }

    int wake = NewEventDescriptor();
    int stop = NewEventDescriptor();
    int folder = -1;
    sd_event* loop = nullptr;
    sd_bus* bus = nullptr;
    sd_bus_slot* added = nullptr;
    sd_bus_slot* removed = nullptr;
    sd_device_monitor* monitor = nullptr;
    sd_event_source* settle = nullptr;
    std::thread thread;
};

DriveWatch::Watcher::Watcher() {
    if (const int result = sd_event_new(&loop); result < 0) {
        close(wake);
        close(stop);
        throw std::system_error(-result, std::generic_category(), "sd_event_new");
    }
    sd_event_add_io(loop, nullptr, stop, EPOLLIN, OnStop, nullptr);
    FollowUdisks();
    if (added == nullptr) {
        FollowUdev();
    }
    FollowDriveDirectory();
    thread = std::thread([this] { sd_event_loop(loop); });
}

DriveWatch::Watcher::~Watcher() {
    Signal(stop);
    thread.join();
    sd_bus_slot_unref(added);
    sd_bus_slot_unref(removed);
    if (bus != nullptr) {
        sd_bus_detach_event(bus);
        sd_bus_flush_close_unref(bus);
    }
    sd_device_monitor_unref(monitor);
    sd_event_source_unref(settle);
    sd_event_unref(loop);
    for (const int descriptor : {wake, stop, folder}) {
        if (descriptor >= 0) {
            close(descriptor);
        }
    }
}

// Runs on the watch's thread only, as every handler does.
void DriveWatch::Watcher::Changed() {
    if (settle == nullptr) {
        sd_event_add_time_relative(loop, &settle, CLOCK_MONOTONIC, SettleMicroseconds,
                                   SettleAccuracy, OnSettled, &wake);
        return;
    }
    sd_event_source_set_time_relative(settle, SettleMicroseconds);
    sd_event_source_set_enabled(settle, SD_EVENT_ONESHOT);
}

// The matches are in place when the call returns (sd_bus_match_signal waits for the bus's
// answer), so no disk that comes afterwards goes unseen.
void DriveWatch::Watcher::FollowUdisks() {
    if (sd_bus_open_system(&bus) < 0) {
        bus = nullptr;
        return;
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* version = nullptr;
    const bool answers = sd_bus_get_property(bus, Udisks, "/org/freedesktop/UDisks2/Manager",
                                             "org.freedesktop.UDisks2.Manager", "Version", &error,
                                             &version, "s") >= 0;
    sd_bus_error_free(&error);
    sd_bus_message_unref(version);
    if (!answers ||
        sd_bus_match_signal(bus, &added, Udisks, "/org/freedesktop/UDisks2",
                            "org.freedesktop.DBus.ObjectManager", "InterfacesAdded", OnUdisksSignal,
                            this) < 0 ||
        sd_bus_match_signal(bus, &removed, Udisks, "/org/freedesktop/UDisks2",
                            "org.freedesktop.DBus.ObjectManager", "InterfacesRemoved",
                            OnUdisksSignal, this) < 0 ||
        sd_bus_attach_event(bus, loop, SD_EVENT_PRIORITY_NORMAL) < 0) {
        added = sd_bus_slot_unref(added);
        removed = sd_bus_slot_unref(removed);
        sd_bus_flush_close_unref(bus);
        bus = nullptr;
    }
}

// udev's events, after udev has made the disk's node and probed it; without udev running none
// come, and only the drive directory is followed.
void DriveWatch::Watcher::FollowUdev() {
    if (sd_device_monitor_new(&monitor) < 0) {
        monitor = nullptr;
        return;
    }
    if (sd_device_monitor_filter_add_match_subsystem_devtype(monitor, "block", "disk") < 0 ||
        sd_device_monitor_attach_event(monitor, loop) < 0 ||
        sd_device_monitor_start(monitor, OnUdevEvent, this) < 0) {
        monitor = sd_device_monitor_unref(monitor);
    }
}

void DriveWatch::Watcher::FollowDriveDirectory() {
    const std::optional<std::string> directory = DriveDirectory();
    if (!directory) {
        return;
    }
    folder = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (folder >= 0 && (inotify_add_watch(folder, directory->c_str(), FolderChanges) < 0 ||
                        sd_event_add_io(loop, nullptr, folder, EPOLLIN, OnFolderEvent, this) < 0)) {
        close(folder);
        folder = -1;
    }
}

DriveWatch::DriveWatch() : watcher_(std::make_unique<Watcher>()) {}

DriveWatch::~DriveWatch() = default;

std::intptr_t DriveWatch::WakeHandle() const {
    return watcher_->wake;
}

void DriveWatch::Clear() {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = read(watcher_->wake, &count, sizeof count);
}

void DriveWatch::WaitForChange() {
    pollfd ready{watcher_->wake, POLLIN, 0};
    while (poll(&ready, 1, -1) < 0 && errno == EINTR) {
    }
    Clear();
}

} // namespace sorvex::platform
