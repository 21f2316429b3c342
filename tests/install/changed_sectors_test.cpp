// Only the sectors whose bytes differ from what the player holds are written (with the short gaps
// between them), and each of them is read back: a player that already holds some of the plan's
// bytes ends as any other does, a disk that drops a write fails the install where it happened, with
// the player still starting its own system.
#include "disk/disk_map.h"
#include "disk/firmware_format.h"
#include "install/install_session.h"
#include "install/known_sectors.h"
#include "payload/catalogue/carried_payloads.h"
#include "payload/catalogue/payload_store.h"
#include "platform/write_fault.h"
#include "tests/fixtures/boot_model.h"
#include "tests/fixtures/disk_journal.h"
#include "tests/fixtures/player_test_disk.h"

#include <gtest/gtest.h>

namespace sorvex {
namespace {

using fixtures::Bytes;

InstallResult Install() {
    InstallSession session({DELIVERED_INSTALLER, false});
    if (std::optional<InstallFailure> failure = session.Find()) {
        return {false, *failure, "", {}};
    }
    return session.Run({});
}

// Sectors that already hold their bytes are written only as short gaps between changing ones.
constexpr std::size_t LongestHeldRun = 64 * 1024;

// Replays the journal onto the disk as it was, failing for every write that puts down a run of
// sectors the disk already held longer than a short gap.
void ExpectOnlyShortHeldRunsWritten(Bytes disk,
                                    const std::vector<fixtures::JournalEntry>& journal) {
    for (const fixtures::JournalEntry& entry : journal) {
        std::size_t held = 0;
        for (std::size_t sector = 0; sector < entry.bytes.size() / SectorSize; ++sector) {
            const auto at = static_cast<std::size_t>(entry.position) + sector * SectorSize;
            const bool same =
                std::equal(entry.bytes.begin() + sector * SectorSize,
                           entry.bytes.begin() + (sector + 1) * SectorSize, disk.begin() + at);
            held = same ? held + SectorSize : 0;
            if (held >= LongestHeldRun) {
                ADD_FAILURE() << "a long run of sectors up to byte " << at
                              << " written with the bytes it held";
                return;
            }
        }
        fixtures::Replay(disk, entry);
    }
}

TEST(ChangedSectors, APlayerHoldingSomeOfThePlansBytesGetsOnlyTheOthersAndEndsTheSame) {
    fixtures::TestDirectory fresh;
    fixtures::PlayerTestDisk first(fresh);
    ASSERT_TRUE(Install().Succeeded);
    const Bytes installed = fixtures::ReadFile(first.Image());
    std::int64_t writtenOnAFreshPlayer = 0;
    {
        fixtures::TestDirectory again;
        fixtures::PlayerTestDisk player(again);
        fixtures::DiskJournal journal(player.Image());
        ASSERT_TRUE(Install().Succeeded);
        for (const fixtures::JournalEntry& entry : journal.Entries()) {
            writtenOnAFreshPlayer += static_cast<std::int64_t>(entry.bytes.size());
        }
        ExpectOnlyShortHeldRunsWritten(player.Original(), journal.Entries());
    }

    // The root image's first half already in place, as a person may have copied it by hand.
    fixtures::TestDirectory directory;
    fixtures::PlayerTestDisk player(directory);
    const std::int64_t half = LinuxPartitionSize / 2;
    fixtures::WriteBytes(
        player.Image(), LinuxOffset,
        Bytes(installed.begin() + LinuxOffset, installed.begin() + LinuxOffset + half));
    const Bytes before = fixtures::ReadFile(player.Image());
    std::vector<fixtures::JournalEntry> writes;
    {
        fixtures::DiskJournal journal(player.Image());
        const InstallResult result = Install();
        ASSERT_TRUE(result.Succeeded) << result.Failure.Detail;
        writes = journal.Entries();
    }
    // Each simulated player's music partition is a file system of its own, made anew.
    const Bytes now = fixtures::ReadFile(player.Image());
    EXPECT_TRUE(std::equal(now.begin(), now.begin() + PlanEnd, installed.begin()))
        << "not the disk a fresh player ends as";
    EXPECT_TRUE(std::equal(now.begin() + PlanEnd, now.end(), before.begin() + PlanEnd));
    ExpectOnlyShortHeldRunsWritten(before, writes);
    std::int64_t written = 0;
    for (const fixtures::JournalEntry& entry : writes) {
        written += static_cast<std::int64_t>(entry.bytes.size());
    }
    EXPECT_LT(written, writtenOnAFreshPlayer);
}

// The disk takes a write of the root image and keeps other bytes, as a failing one may: the
// read-back fails the install there, before the new table, so the player starts its own system.
TEST(ChangedSectors, AWriteTheDiskDoesNotKeepFailsTheInstallAtItsReadBack) {
#ifdef _WIN32
    GTEST_SKIP() << "the held player cannot be written through another handle on Windows";
#endif
    fixtures::TestDirectory directory;
    fixtures::PlayerTestDisk player(directory);
    std::int64_t dropped = -1;
    int switches = 0;
    platform::SetWriteJournal(
        {[&](const platform::FileIdentity&, std::int64_t position,
             std::span<const std::uint8_t> bytes) {
             if (position == FirmwareOffset + static_cast<std::int64_t>(BootTableOffset)) {
                 ++switches;
             } else if (switches == 2 && dropped < 0 && position >= LinuxOffset) {
                 dropped = position + 3 * SectorSize;
                 Bytes other(bytes.begin() + 3 * SectorSize, bytes.begin() + 4 * SectorSize);
                 other[7] ^= 0xFF;
                 fixtures::WriteBytes(player.Image(), dropped, other);
             }
         },
         {}});
    const InstallResult result = Install();
    platform::SetWriteJournal({});

    EXPECT_FALSE(result.Succeeded);
    EXPECT_EQ(result.Failure.Cause, FailureCause::ReadBackDiffers);
    EXPECT_EQ(result.Failure.Step, InstallStep::WriteRootImage);
    EXPECT_EQ(result.Failure.Position, dropped);
    EXPECT_TRUE(result.Failure.PlayerWritten);
    const Bytes now = fixtures::ReadFile(player.Image());
    EXPECT_TRUE(std::equal(now.begin(), now.begin() + SectorSize, player.Original().begin()))
        << "the table was written after a failed read-back";
    EXPECT_TRUE(fixtures::StartPlayer(now, fixtures::StartedImage(player.Original()),
                                      DecodedLoader(), CarriedKernel())
                    .OwnSystem);
}

TEST(KnownSectors, TellsWhichSectorsAWriteWouldChange) {
    KnownSectors known;
    const std::int64_t at = FirmwareOffset;
    Bytes seen(8 * SectorSize, 0);
    known.Record(at, seen);
    Bytes planned = seen;
    planned[2 * SectorSize] = 1;
    planned[3 * SectorSize + 511] = 1;
    planned[6 * SectorSize] = 1;
    EXPECT_EQ(known.Differing(at, planned),
              (std::vector<DiskStretch>{{at + 2 * SectorSize, at + 4 * SectorSize},
                                        {at + 6 * SectorSize, at + 7 * SectorSize}}));
    EXPECT_EQ(known.FirstMismatch(at, planned), at + 2 * SectorSize);
    EXPECT_EQ(known.FirstMismatch(at, seen), -1);
    // Nothing is known of what was never seen, and a piece short of a sector is never skipped:
    // the write refuses it rather than pass it over.
    EXPECT_EQ(known.Differing(at + 8 * SectorSize, Bytes(SectorSize, 0)),
              (std::vector<DiskStretch>{{at + 8 * SectorSize, at + 9 * SectorSize}}));
    EXPECT_EQ(known.Differing(at, Bytes(SectorSize + 100, 0)),
              (std::vector<DiskStretch>{{at + SectorSize, at + SectorSize + 100}}));
    known.Record(at, planned);
    EXPECT_TRUE(known.Differing(at, planned).empty());
}

} // namespace
} // namespace sorvex
