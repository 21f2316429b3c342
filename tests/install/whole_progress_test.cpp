// The whole run's progress, as a window's bar shows it: the share of bytes moved never goes back,
// stays short of the whole until the last block and reaches it then, for an install and for the
// restore of its backup, on a player whose old firmware partition holds little and on one it
// fills (where nearly every sector is written).
#include "install/install_session.h"
#include "tests/fixtures/player_test_disk.h"

#include <gtest/gtest.h>
#include <vector>

namespace sorvex {
namespace {

struct Share {
    std::int64_t moved;
    std::int64_t toMove;
};

void ExpectASteadyShareToTheWhole(const std::vector<Share>& shares) {
    ASSERT_FALSE(shares.empty());
    double before = 0;
    for (std::size_t at = 0; at < shares.size(); ++at) {
        const Share& share = shares[at];
        ASSERT_GT(share.toMove, 0);
        const double now = static_cast<double>(share.moved) / static_cast<double>(share.toMove);
        EXPECT_GE(now, before) << "the share went back at report " << at;
        before = now;
        if (share.moved == share.toMove && at + 1 < shares.size() &&
            shares[at + 1].moved > share.moved) {
            ADD_FAILURE() << "the whole was reached at report " << at << " of " << shares.size()
                          << ", before the last block";
            return;
        }
    }
    EXPECT_EQ(shares.back().moved, shares.back().toMove);
}

TEST(WholeProgress, NeverGoesBackAndReachesTheWholeOnlyAtTheEnd) {
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "a full firmware partition" : "an ordinary player");
        fixtures::TestDirectory directory;
        fixtures::PlayerTestDisk player(directory, {.firmwarePartitionFull = full});
        std::vector<Share> shares;
        InstallCallbacks callbacks;
        callbacks.WholeProgress = [&](std::int64_t moved, std::int64_t toMove) {
            shares.push_back({moved, toMove});
        };
        InstallSession install({DELIVERED_INSTALLER, false});
        ASSERT_FALSE(install.Find().has_value());
        const InstallResult installed = install.Run(callbacks);
        ASSERT_TRUE(installed.Succeeded) << installed.Failure.Detail;
        {
            SCOPED_TRACE("install");
            ExpectASteadyShareToTheWhole(shares);
        }

        shares.clear();
        InstallSession restore({DELIVERED_INSTALLER, false});
        ASSERT_FALSE(restore.Find().has_value());
        const InstallResult restored = restore.Restore(callbacks, installed.BackupPath);
        ASSERT_TRUE(restored.Succeeded) << restored.Failure.Detail;
        SCOPED_TRACE("restore");
        ExpectASteadyShareToTheWhole(shares);
    }
}

} // namespace
} // namespace sorvex
