// The drive watch against the real services (udisks_stack.h) and a loop device holding a
// simulated player, attached and detached while the watch runs: through udisks2's signals where it
// answers on the system bus, and through udev's events where it does not (root on a machine
// without udisks2, played here by a system bus address that leads nowhere).
#include "disk/disk_map.h"
#include "platform/drive_watch.h"
#include "tests/fixtures/environment.h"
#include "tests/fixtures/loop_disk.h"
#include "tests/fixtures/player_disk.h"
#include "tests/fixtures/test_directory.h"
#include "tests/fixtures/udisks_stack.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>

namespace sorvex::platform {
namespace {

// Whether the watch reports a change within the time given (by default a generous deadline: not
// how soon, only that it comes); the report is taken, so the next one is a new change.
bool Reports(DriveWatch& watch, int milliseconds = 10'000) {
    pollfd ready{static_cast<int>(watch.WakeHandle()), POLLIN, 0};
    if (poll(&ready, 1, milliseconds) != 1) {
        return false;
    }
    watch.Clear();
    return true;
}

struct Source {
    const char* name;
    bool udisksAnswers;
};

void PrintTo(const Source& source, std::ostream* out) {
    *out << source.name;
}

class DriveWatchOnALoopDevice : public ::testing::TestWithParam<Source> {
  protected:
    static void SetUpTestSuite() { stack_ = fixtures::UdisksStack::Start(why_); }
    static void TearDownTestSuite() { stack_.reset(); }

    static inline std::unique_ptr<fixtures::UdisksStack> stack_;
    static inline std::string why_;
};

TEST_P(DriveWatchOnALoopDevice, ReportsThePlayerAttachedAndDetached) {
    if (stack_ == nullptr) {
        GTEST_SKIP() << why_;
    }
    fixtures::TestDirectory directory;
    const fixtures::PlayerDiskSpec spec;
    const std::string image = directory.File("player.img");
    ASSERT_TRUE(fixtures::MakePlayerDisk(image, spec));
    fixtures::ScopedVariable noDriveDirectory{"SORVEX_DRIVE_DIR", ""};
    std::optional<fixtures::ScopedVariable> busNowhere;
    if (!GetParam().udisksAnswers) {
        busNowhere.emplace("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + directory.File("no-bus"));
    }
    DriveWatch watch;
    // The watch has chosen what to follow; the stack's own look-ups below need the bus again.
    busNowhere.reset();

    const std::int64_t music = fixtures::MusicOffset(spec);
    std::string why;
    auto disk = fixtures::LoopDisk::Attach(
        image,
        {{1, FirmwareOffset, music - FirmwareOffset}, {2, music, fixtures::MusicLength(spec)}},
        why);
    if (!disk) {
        GTEST_SKIP() << why;
    }
    EXPECT_TRUE(Reports(watch)) << "the player's arrival went unreported";
    // What udev and udisks2 say of the disk as they probe it is over before it is detached.
    const std::string name = disk->Path().substr(disk->Path().rfind('/') + 1);
    ASSERT_TRUE(stack_->WaitForBlockDevice(name));
    while (Reports(watch, 1000)) {
    }

    disk.reset();
    EXPECT_TRUE(Reports(watch)) << "the player's removal went unreported";
}

INSTANTIATE_TEST_SUITE_P(Sources, DriveWatchOnALoopDevice,
                         ::testing::Values(Source{"udisks2", true},
                                           Source{"udev, without udisks2", false}));

} // namespace
} // namespace sorvex::platform
