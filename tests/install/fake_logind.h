// logind does not run without systemd as the first process, which a test machine need not have:
// a bus of the test's own, reached as the system bus, with a stand-in that answers Inhibit as
// logind does (a descriptor that holds the lock while it stays open) and keeps what it was asked.
#pragma once

#include "tests/fixtures/test_directory.h"

#include <atomic>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace sorvex::fixtures {

struct InhibitRequest {
    std::string What;
    std::string Who;
    std::string Why;
    std::string Mode;
};

class FakeLogind {
  public:
    // With serve false, only the bus runs: the system bus without logind on it.
    explicit FakeLogind(bool serve = true);
    FakeLogind(const FakeLogind&) = delete;
    FakeLogind& operator=(const FakeLogind&) = delete;
    ~FakeLogind();

    // Whether the bus (and the stand-in, when asked for) came up.
    bool Running() const { return running_; }
    std::vector<InhibitRequest> Requests() const;
    // How many of the locks handed out the caller still holds open.
    int LocksHeld() const;
    // Whether the locks held come down to count within a few seconds: the bus daemon lets go of
    // its own copy of a descriptor it passed on a moment after passing it.
    bool LocksComeDownTo(int count) const;

    // The Inhibit method's handler, on the serving thread (sd-bus types kept out of this header).
    static int Inhibit(void* call, void* self, void* error);

  private:
    void Serve(void* bus);

    TestDirectory directory_;
    pid_t daemon_ = -1;
    std::string previousAddress_;
    bool hadAddress_ = false;
    bool running_ = false;
    std::atomic<bool> stop_{false};
    std::thread server_;
    mutable std::mutex mutex_;
    std::vector<InhibitRequest> requests_;
    // The read ends of the lock descriptors handed out.
    std::vector<int> locks_;
};

} // namespace sorvex::fixtures
