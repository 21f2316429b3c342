// The machine is kept awake while the player is written, and only then: logind's lock is taken
// before the first write of an install, held through its last, and given back at its end; where
// logind does not answer the install goes on without it.
#include "install/install_session.h"
#include "platform/file.h"
#include "platform/sleep_guard.h"
#include "platform/write_fault.h"
#include "tests/fixtures/player_test_disk.h"
#include "tests/install/fake_logind.h"

#include <gtest/gtest.h>

namespace sorvex {
namespace {

TEST(SleepGuard, HoldsLogindsBlockingLockUntilLetGo) {
    fixtures::FakeLogind logind;
    ASSERT_TRUE(logind.Running()) << "no dbus-daemon for the test's own bus";
    platform::SleepGuard guard = platform::SleepGuard::Hold("writing the player");
    EXPECT_TRUE(guard.Held());
    ASSERT_EQ(logind.Requests().size(), 1u);
    const fixtures::InhibitRequest request = logind.Requests().front();
    EXPECT_EQ(request.What, "sleep:shutdown:idle");
    EXPECT_EQ(request.Mode, "block");
    EXPECT_EQ(request.Why, "writing the player");
    EXPECT_EQ(logind.LocksHeld(), 1);

    platform::SleepGuard moved = std::move(guard);
    EXPECT_EQ(logind.LocksHeld(), 1);
    moved = platform::SleepGuard();
    EXPECT_TRUE(logind.LocksComeDownTo(0));
}

TEST(SleepGuard, WithoutLogindOnTheBusHoldsNothing) {
    fixtures::FakeLogind busAlone(false);
    ASSERT_TRUE(busAlone.Running());
    EXPECT_FALSE(platform::SleepGuard::Hold("writing the player").Held());
}

TEST(SleepGuard, AnInstallIsKeptAwakeFromItsFirstWriteToItsEnd) {
    fixtures::FakeLogind logind;
    ASSERT_TRUE(logind.Running());
    fixtures::TestDirectory directory;
    fixtures::PlayerTestDisk player(directory);
    const std::optional<platform::FileIdentity> disk =
        platform::OpenForSharedRead(player.Image()).file.Identity();
    ASSERT_TRUE(disk.has_value());
    int writes = 0;
    int writesUnguarded = 0;
    platform::SetWriteJournal(
        {[&](const platform::FileIdentity& file, std::int64_t, std::span<const std::uint8_t>) {
             if (file == *disk) {
                 ++writes;
                 writesUnguarded += logind.LocksHeld() == 1 ? 0 : 1;
             }
         },
         {}});
    InstallSession session({DELIVERED_INSTALLER, false});
    ASSERT_FALSE(session.Find().has_value());
    const InstallResult result = session.Run({});
    platform::SetWriteJournal({});

    ASSERT_TRUE(result.Succeeded) << result.Failure.Detail;
    EXPECT_GT(writes, 0);
    EXPECT_EQ(writesUnguarded, 0);
    EXPECT_EQ(logind.Requests().size(), 1u);
    EXPECT_TRUE(logind.LocksComeDownTo(0)) << "the lock outlived the install";
}

} // namespace
} // namespace sorvex
