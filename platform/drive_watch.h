// Word that disks may have come or gone, so that a program waiting for the player looks for it
// again once for each change instead of polling the machine's disks.
#pragma once

#include <cstdint>
#include <memory>

namespace sorvex::platform {

// While it lives, a thread of its own follows what the system says of disks arriving and going:
// on Linux udisks2's InterfacesAdded and InterfacesRemoved where udisks2 answers on the system bus,
// else udev's events for block disks; on Windows the arrivals and removals of disk interfaces. The
// drive directory (SORVEX_DRIVE_DIR), where it is set and exists, is followed too: an image that
// appears, is written, renamed or removed. A burst of such events (a disk and its partitions, an
// image written in pieces) makes the wake handle ready once, SettleTime after its last event.
class DriveWatch {
  public:
    static constexpr int SettleTime = 300; // milliseconds

    // Watching has begun when it returns: a disk that comes after is reported.
    DriveWatch();
    DriveWatch(const DriveWatch&) = delete;
    DriveWatch& operator=(const DriveWatch&) = delete;
    ~DriveWatch();

    // For an event loop to wait on beside its own events (ui::TApplication::WatchHandle): ready
    // from a settled burst until Clear. POSIX: a descriptor that becomes readable (non-blocking,
    // closed on exec); Windows: a manual-reset event's handle.
    std::intptr_t WakeHandle() const;
    // Makes the wake handle not ready again; a change after it makes it ready once more.
    void Clear();
    // Blocks until the wake handle is ready, then clears it.
    void WaitForChange();

  private:
    struct Watcher;
    std::unique_ptr<Watcher> watcher_;
};

} // namespace sorvex::platform
