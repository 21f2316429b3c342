// Keeps the machine awake while the player is written. A cut there leaves a player that still
// starts its own system, but a machine that suspends or shuts down in the middle of an install
// leaves the install to be finished or restored by hand: the system is asked not to sleep and to
// warn before it shuts down, from the first write to the last.
#pragma once

#include <memory>
#include <string>

namespace sorvex::platform {

class SleepGuard {
  public:
    // Holds nothing.
    SleepGuard();
    SleepGuard(SleepGuard&&) noexcept;
    SleepGuard& operator=(SleepGuard&&) noexcept;
    ~SleepGuard();

    // Asks the system to keep from sleeping and to warn before shutting down, giving `why` to
    // whoever asks (the desktop's shutdown dialog). Linux: an inhibitor lock from logind
    // ("sleep:shutdown:idle", mode "block") where it runs on the system bus. Windows: the
    // thread's execution state, and the reason on the thread's window, where it has one. Where
    // the system offers neither, it holds nothing and the install goes on.
    static SleepGuard Hold(const std::string& why);

    // Whether the system took the request.
    bool Held() const;

  private:
    struct Lock;
    explicit SleepGuard(std::unique_ptr<Lock> lock);
    std::unique_ptr<Lock> lock_;
};

} // namespace sorvex::platform
