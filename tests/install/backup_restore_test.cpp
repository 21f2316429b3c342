// The kept backup and the restore: the file's format and the damage it refuses; on simulated
// players, the backup an install keeps, a restore that gives the original disk back byte for byte
// without touching the music partition, what a restore refuses, a reinstall that carries over the
// same system, and a failed install's backup.
#include "disk/disk_map.h"
#include "disk/firmware_format.h"
#include "disk/little_endian.h"
#include "disk/sector.h"
#include "install/install_session.h"
#include "install/player_backup.h"
#include "payload/catalogue/carried_payloads.h"
#include "payload/catalogue/payload_store.h"
#include "platform/write_fault.h"
#include "tests/fixtures/boot_model.h"
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/disk_journal.h"
#include "tests/fixtures/player_test_disk.h"
#include "tests/install/backup_test_player.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace sorvex {
namespace {

using fixtures::Bytes;
using fixtures::PlayerDiskSpec;
namespace fs = std::filesystem;

// The bytes as a backup file, read back as a restore reads it.
BackupProblem ReadAsFile(const std::vector<std::uint8_t>& bytes, PlayerBackup& backup) {
    // Each call has a directory of its own, so the fixed file name never meets a file from an
    // earlier call.
    fixtures::TestDirectory directory;
    const std::string path = directory.File("made.sorvex-backup");
    fixtures::WriteFile(path, bytes);
    return ReadWholeBackup(path, backup);
}

// A backup made without any player, for the tests of the file format alone. Its area is zero but
// for one stretch of pattern, so its file holds both blocks stored whole and blocks stored as
// nothing.
PlayerBackup MadeUpBackup() {
    PlayerBackup backup;
    backup.Identity.DiskLength = 96 * fixtures::MiB;
    // Marks in several parts of the identity, so that a field lost or misplaced in the file shows
    // when it is read back.
    backup.Identity.SectorZero[440] = 0xDE;
    backup.Identity.OwnSystem.type = AtaImageType;
    backup.Identity.OwnSystem.chksum = 0x1234;
    backup.Identity.Date = 1796000000;
    backup.Area.assign(static_cast<std::size_t>(PlanEnd - FirmwareOffset), 0);
    const Bytes pattern = fixtures::PatternBytes(3 * TransferBlockSize + 100, 5);
    // The pattern begins 0x4200, that is 16,896, bytes into the area and is 100 bytes longer than
    // three blocks, so it is no whole number of blocks.
    std::copy(pattern.begin(), pattern.end(), backup.Area.begin() + 0x4200);
    return backup;
}

TEST(BackupFile, ReadsBackWhatWasWrittenAndStoresZeroBlocksAsOneByte) {
    const PlayerBackup backup = MadeUpBackup();
    const std::vector<std::uint8_t> bytes = BackupBytes(backup);
    PlayerBackup read;
    ASSERT_EQ(ReadAsFile(bytes, read), BackupProblem::None);
    EXPECT_EQ(read.Area, backup.Area);
    // Writing the backup again from what was read covers the identity as well: a stored field that
    // was read wrongly would change these bytes, without each field being compared here.
    EXPECT_EQ(BackupBytes(read), bytes);
    // The pattern touches five blocks; the other 1,250 cost one byte each.
    EXPECT_LT(bytes.size(), 5 * TransferBlockSize + 1255 + 1000);
}

TEST(BackupFile, RefusesAFileThatIsDamagedCutShortOrNotABackup) {
    const std::vector<std::uint8_t> good = BackupBytes(MadeUpBackup());
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        BackupProblem problem;
    };
    // The expected problems also fix the order of the checks. Changing byte 0 or byte 8 would
    // spoil the hash too, yet these must be reported as NotABackup and UnknownVersion, so both are
    // judged before the hash. The blocks after the pattern take one byte each, fewer than 1,255 in
    // all, so cutting 40,000 bytes reaches back into the pattern's stored blocks.
    const Case cases[] = {
        {"a flipped byte in the header's date", [](auto& b) { b[24] ^= 1; },
         BackupProblem::HashMismatch},
        {"a flipped byte in a block", [](auto& b) { b[b.size() / 2] ^= 0x40; },
         BackupProblem::HashMismatch},
        {"a flipped byte in the hash", [](auto& b) { b[b.size() - 1] ^= 1; },
         BackupProblem::HashMismatch},
        {"its last blocks cut off", [](auto& b) { b.erase(b.end() - 40000, b.end()); },
         BackupProblem::Truncated},
        {"cut inside its header", [](auto& b) { b.resize(100); }, BackupProblem::Truncated},
        {"another file", [](auto& b) { b[0] = 'X'; }, BackupProblem::NotABackup},
        {"a later format", [](auto& b) { b[8] = 2; }, BackupProblem::UnknownVersion},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages a fresh copy, so no damage carries over into the next case.
        std::vector<std::uint8_t> bytes = good;
        c.damage(bytes);
        PlayerBackup read;
        EXPECT_EQ(ReadAsFile(bytes, read), c.problem);
    }
}

using Player = BackupTestPlayer;

TEST(BackupAndRestore, AnInstallKeepsABackupAndARestoreGivesTheOriginalDiskBack) {
    fixtures::TestDirectory directory;
    Player player(directory);
    const Bytes& original = player.Original();

    const InstallResult installed = player.Install();
    ASSERT_TRUE(installed.Succeeded) << Why(installed);
    ASSERT_EQ(fs::path(installed.BackupPath).parent_path(), fs::path(player.Backups()));
    // A result of 0 from rfind with position 0 means that the name starts with this text. What
    // follows depends on the time of the install and is left unchecked.
    EXPECT_EQ(fs::path(installed.BackupPath).filename().string().rfind("player-efbeadde-96MiB-", 0),
              0u);
    PlayerBackup backup;
    ASSERT_EQ(ReadWholeBackup(installed.BackupPath, backup), BackupProblem::None);
    // The backup must hold the first sector as it was before the install, so it is compared with
    // the original bytes and not with the image as it is now.
    EXPECT_TRUE(std::equal(backup.Identity.SectorZero.begin(), backup.Identity.SectorZero.end(),
                           original.begin()));
    // Byte 0 of the area is disk byte FirmwareOffset, hence the shift on the original's side.
    EXPECT_TRUE(
        std::equal(backup.Area.begin(), backup.Area.end(), original.begin() + FirmwareOffset));
    // The player still had its own firmware when this backup was taken; a backup made by a
    // reinstall would differ here.
    EXPECT_FALSE(backup.Identity.CarriedOurFirmware);
    EXPECT_LT(fs::file_size(installed.BackupPath), static_cast<std::uintmax_t>(8 * fixtures::MiB))
        << "the fixture's empty stretches are kept as nothing";

    std::vector<fixtures::JournalEntry> journal;
    {
        // The recorder lives only in this block. Its entries are copied out before it ends, and
        // the image is read afterwards.
        fixtures::DiskJournal recorded(player.Image());
        const InstallResult restored = player.Restore();
        ASSERT_TRUE(restored.Succeeded) << Why(restored);
        // The restore was given no path, so this shows which backup it chose.
        EXPECT_EQ(restored.BackupPath, installed.BackupPath);
        journal = recorded.Entries();
    }
    EXPECT_TRUE(fixtures::ReadFile(player.Image()) == original) << "not the original disk";
    for (const fixtures::JournalEntry& entry : journal) {
        const auto end = entry.position + static_cast<std::int64_t>(entry.bytes.size());
        // Each write must lie wholly in the first sector or wholly in the firmware area. The end
        // is exclusive: a write of the first sector ends at exactly SectorSize and passes, while
        // one that starts before FirmwareOffset and runs into the area fails although its end is
        // in range.
        EXPECT_TRUE(end <= SectorSize || (entry.position >= FirmwareOffset && end <= PlanEnd))
            << "a write at byte " << entry.position;
    }
}

TEST(BackupAndRestore, AFailureAfterTheFirstWriteKeepsTheBackupThatPutsThePlayerBack) {
    fixtures::TestDirectory directory;
    Player player(directory);
    const InstallResult failed = player.InstallCutAfterTheFirstSwitch();
    ASSERT_FALSE(failed.Succeeded);
    // The cut must come after the player was changed, or the restore below would have nothing to
    // undo.
    EXPECT_TRUE(failed.Failure.PlayerWritten);
    // A failed result must name its backup too, since that path is what the user needs to get the
    // player back.
    ASSERT_TRUE(fs::exists(failed.BackupPath));

    const InstallResult restored = player.Restore(failed.BackupPath);
    ASSERT_TRUE(restored.Succeeded) << Why(restored);
    EXPECT_TRUE(fixtures::ReadFile(player.Image()) == player.Original());
}

TEST(BackupAndRestore, AReinstallBuildsTheSameFirmwareAroundTheSameSystem) {
    // The player's own system can come from two places on a reinstall: the backup kept by the
    // first install, or the installed firmware itself once the backups are gone. Both must lead to
    // the same firmware.
    for (const bool keepBackups : {true, false}) {
        SCOPED_TRACE(keepBackups ? "from the backup" : "from inside the installed firmware");
        fixtures::TestDirectory directory;
        Player player(directory);
        ASSERT_TRUE(player.Install().Succeeded);
        // What is compared is the image the player starts, not the whole disk.
        const Bytes first = fixtures::StartedImage(fixtures::ReadFile(player.Image()));
        // The second round reinstalls over what a reinstall wrote, so a difference that builds up
        // from one round to the next would show.
        for (int again = 0; again < 2; ++again) {
            // Each install keeps a new backup, so the folder has to be emptied before every round
            // and not just once.
            if (!keepBackups) {
                fs::remove_all(player.Backups());
            }
            const InstallResult reinstalled = player.Install();
            ASSERT_TRUE(reinstalled.Succeeded) << Why(reinstalled);
            EXPECT_TRUE(fixtures::StartedImage(fixtures::ReadFile(player.Image())) == first)
                << "reinstall " << again + 1 << " built another firmware";
        }
        // The newest backup is of this installer's firmware; a restore still goes back to the
        // player's own, where its backup is kept.
        if (keepBackups) {
            // Without the backups the original firmware has no copy to go back to, so only this
            // case restores.
            ASSERT_TRUE(player.Restore().Succeeded);
            EXPECT_TRUE(fixtures::ReadFile(player.Image()) == player.Original());
        }
    }
}

// What a window offers to restore: only a backup of the player's own firmware, and only while the
// player starts this installer's.
TEST(BackupAndRestore, TheBackupOfTheOwnFirmwareIsOfferedOnlyOnAnInstalledPlayer) {
    fixtures::TestDirectory directory;
    Player player(directory);
    EXPECT_EQ(player.BackupOfOwnFirmware(), "") << "the player's own firmware";

    const InstallResult installed = player.Install();
    ASSERT_TRUE(installed.Succeeded) << Why(installed);
    EXPECT_EQ(player.BackupOfOwnFirmware(), installed.BackupPath);

    // The second install adds a backup of this installer's firmware, so the folder now holds a
    // newer one that must not be offered.
    ASSERT_TRUE(player.Install().Succeeded);
    EXPECT_EQ(player.BackupOfOwnFirmware(), installed.BackupPath)
        << "not the newer backup of this installer's firmware";

    // With the player's own backup gone, only the one from the second install is left, and
    // offering nothing is right.
    fs::remove(installed.BackupPath);
    EXPECT_EQ(player.BackupOfOwnFirmware(), "") << "only a backup of this installer's firmware";

    // Cut off after the switch to the copy of the new firmware, which lies beyond the firmware
    // area.
    fixtures::TestDirectory cutDirectory;
    // A second player in a directory of its own, so that the backups left above cannot be offered
    // for it.
    Player cut(cutDirectory);
    const InstallResult failed = cut.InstallCutAfterTheFirstSwitch();
    // Makes sure that the install got as far as changing the player; a failure before that would
    // leave nothing to offer.
    ASSERT_TRUE(failed.Failure.PlayerWritten) << Why(failed);
    EXPECT_EQ(cut.BackupOfOwnFirmware(), failed.BackupPath);
}

// The backup is written to its file as the area is read: one whose writing fails part way is no
// backup. The install ends before its first write, and what was written of the file goes.
TEST(BackupAndRestore, ABackupThatCannotBeWrittenWholeLeavesNoFileAndNothingWritten) {
    fixtures::TestDirectory directory;
    Player player(directory);
    // The file's second piece: of all the writes before the player's, only the backup's pieces
    // are larger than a block.
    platform::SetWriteFault([](std::int64_t position, std::size_t count) {
        // The position counts from the start of the file being written, so the backup's first MiB
        // is written before the fault strikes and there is a partial file to remove.
        return position == fixtures::MiB && count > static_cast<std::size_t>(TransferBlockSize);
    });
    const InstallResult failed = player.Install();
    // The fault applies to the whole process, so it is lifted at once, before any check can leave
    // the test.
    platform::SetWriteFault({});
    EXPECT_EQ(failed.Failure.Cause, FailureCause::BackupFailed) << Why(failed);
    EXPECT_EQ(failed.Failure.Step, InstallStep::KeepBackup);
    EXPECT_FALSE(failed.Failure.PlayerWritten);
    EXPECT_NE(failed.Failure.Detail.find("cannot be written to"), std::string::npos)
        << failed.Failure.Detail;
    // is_empty throws for a folder that does not exist, so this also shows that the folder was
    // made and only the file in it was removed.
    EXPECT_TRUE(fs::is_empty(player.Backups())) << "a file was left in the backups' folder";
    EXPECT_TRUE(fixtures::ReadFile(player.Image()) == player.Original());
}

// The restore never holds its backup: it takes each block from the file again as it writes it. A
// file that changes after it was checked (here, once the writing of the firmware area begins) fails
// the restore at the changed block: none of that block's bytes reaches the player, which still
// starts its own system, and the backup put back as it was restores it.
TEST(BackupAndRestore, ABackupChangedAfterItsCheckFailsTheRestoreBeforeTheChangeIsWritten) {
#ifdef _WIN32
    // The skip returns from the test, so nothing below runs on Windows.
    GTEST_SKIP() << "Windows keeps others from writing the backup while the restore has it open";
#endif
    fixtures::TestDirectory directory;
    Player player(directory);
    const InstallResult installed = player.Install();
    ASSERT_TRUE(installed.Succeeded) << Why(installed);
    const std::string backup = installed.BackupPath;
    // The backup's good bytes, used to work out the changed byte and to put the file back after
    // each case.
    const Bytes kept = fixtures::ReadFile(backup);
    // A block of the player's own system, which the firmware area's step writes.
    constexpr std::int64_t ChangedBlock = 2 * TransferBlockSize;
    // Stays negative if the block is not met or has no bytes of its own in the file, which the
    // assertion after the read catches.
    std::int64_t storedAt = -1;
    BackupIdentity identity;
    ASSERT_EQ(ReadBackup(backup, identity,
                         [&](const BackupBlock& block) {
                             // AreaOffset counts from the start of the firmware area and
                             // FileOffset from the start of the file. The header and the blocks
                             // stored as one byte keep the two apart, so the place in the file has
                             // to be looked up.
                             if (block.AreaOffset == ChangedBlock) {
                                 storedAt = block.FileOffset;
                             }
                         }),
              BackupProblem::None);
    ASSERT_GE(storedAt, 0) << "the block is stored as nothing";

    struct Case {
        const char* name;
        std::function<void()> change;
    };
    // Both changes strike 100 bytes into the stored block. The first keeps the file's length and
    // flips every bit of one byte, so 0x00 becomes 0xFF and the value is sure to differ; the
    // second leaves only 100 bytes of the block to read.
    const Case cases[] = {
        {"a byte of the block rewritten",
         [&] {
             fixtures::WriteBytes(backup, storedAt + 100,
                                  {static_cast<std::uint8_t>(
                                      kept[static_cast<std::size_t>(storedAt) + 100] ^ 0xFF)});
         }},
        {"the file cut short inside the block",
         [&] { fs::resize_file(backup, static_cast<std::uintmax_t>(storedAt + 100)); }},
    };
    const Bytes ownSystem = fixtures::StartedImage(player.Original());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstallCallbacks callbacks;
        // The change is made at the step's first report, after the whole backup has passed its
        // check in ChooseBackup. The flag belongs to this lambda and starts anew with each case,
        // so later reports change nothing.
        callbacks.Progress = [&, changed = false](InstallStep step, std::int64_t,
                                                  std::int64_t) mutable {
            if (step == InstallStep::RestoreFirmwareArea && !changed) {
                c.change();
                changed = true;
            }
        };
        std::vector<fixtures::JournalEntry> journal;
        InstallResult failed;
        {
            fixtures::DiskJournal recorded(player.Image());
            failed = player.Restore(backup, callbacks);
            journal = recorded.Entries();
        }
        EXPECT_FALSE(failed.Succeeded);
        EXPECT_EQ(failed.Failure.Cause, FailureCause::BackupUnusable) << Why(failed);
        EXPECT_EQ(failed.Failure.Step, InstallStep::RestoreFirmwareArea) << Why(failed);
        // The restore had already written to the player when it met the changed block, so the
        // result must not claim an untouched player.
        EXPECT_TRUE(failed.Failure.PlayerWritten);
        EXPECT_NE(failed.Failure.Detail.find("it changed after it was checked"), std::string::npos)
            << failed.Failure.Detail;
        // The block's place on the disk: its offset in the area plus the area's own start.
        const std::int64_t blockBegin = FirmwareOffset + ChangedBlock;
        for (const fixtures::JournalEntry& entry : journal) {
            const auto end = entry.position + static_cast<std::int64_t>(entry.bytes.size());
            // A write may end where the block begins or start where it ends, but none may overlap
            // it, not even one that begins before it and runs in.
            EXPECT_TRUE(end <= blockBegin || entry.position >= blockBegin + TransferBlockSize)
                << "a write of bytes " << entry.position << " to " << end;
        }
        const Bytes disk = fixtures::ReadFile(player.Image());
        EXPECT_TRUE(
            fixtures::StartPlayer(disk, ownSystem, DecodedLoader(), CarriedKernel()).OwnSystem)
            << "the player does not start its own system";

        // The same bytes go back under the same name, so storedAt still holds for the next case.
        fixtures::WriteFile(backup, kept);
        const InstallResult restored = player.Restore(backup);
        ASSERT_TRUE(restored.Succeeded) << Why(restored);
        EXPECT_TRUE(fixtures::ReadFile(player.Image()) == player.Original());
        // Puts this installer's firmware back on the player, so that the next case also starts
        // from an installed one. It adds another backup to the folder, which does not matter
        // because the restores here name their file.
        ASSERT_TRUE(player.Install().Succeeded);
    }
}

TEST(BackupAndRestore, ARestoreRefusesABackupItCannotUseAndWritesNothing) {
    fixtures::TestDirectory directory;
    Player player(directory);
    ASSERT_TRUE(player.Install().Succeeded);
    // Only one install has run, so the first entry of the folder is its only backup.
    const std::string kept = fs::directory_iterator(player.Backups())->path().string();
    const Bytes installed = fixtures::ReadFile(player.Image());

    fixtures::TestDirectory otherDirectory;
    PlayerDiskSpec larger;
    larger.size = 128 * fixtures::MiB;
    PlayerDiskSpec otherSystem;
    // Only the length of the system image is changed, so the disk's size cannot give this player
    // away and the refusal has to come from comparing the systems.
    otherSystem.systemImageLength = 200000;
    // Makes a real backup by installing onto another player, then copies it out, since that
    // player's directory is local to the call.
    const auto backupOf = [&](const PlayerDiskSpec& spec, const char* name) {
        fixtures::TestDirectory made;
        Player other(made, spec);
        const InstallResult result = other.Install();
        EXPECT_TRUE(result.Succeeded) << Why(result);
        const std::string path = otherDirectory.File(name);
        fs::copy_file(result.BackupPath, path);
        return path;
    };
    const std::string largerPlayers = backupOf(larger, "larger");
    const std::string otherSystems = backupOf(otherSystem, "other-system");
    Bytes damagedBytes = fixtures::ReadFile(kept);
    damagedBytes[damagedBytes.size() / 3] ^= 1;
    const std::string damaged = otherDirectory.File("damaged");
    fixtures::WriteFile(damaged, damagedBytes);
    const std::string truncated = otherDirectory.File("truncated");
    // Cut from the bytes that are already damaged, yet expected below as "cut short": a missing
    // end is reported before a wrong hash.
    fixtures::WriteFile(truncated, Bytes(damagedBytes.begin(), damagedBytes.end() - 50000));

    struct Case {
        const char* name;
        std::string backup;
        FailureCause cause;
        const char* why;
    };
    const Case cases[] = {
        {"another player's", largerPlayers, FailureCause::BackupUnusable, "another player"},
        {"a player with another system", otherSystems, FailureCause::BackupUnusable, "own system"},
        {"a damaged one", damaged, FailureCause::BackupUnusable, "damaged"},
        {"a truncated one", truncated, FailureCause::BackupUnusable, "cut short"},
        {"a missing one", otherDirectory.File("missing"), FailureCause::BackupUnusable,
         "cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const InstallResult result = player.Restore(c.backup);
        EXPECT_FALSE(result.Succeeded);
        EXPECT_EQ(result.Failure.Cause, c.cause) << Why(result);
        // All the cases share one cause, so only the text shows that each was refused for its own
        // reason.
        EXPECT_NE(result.Failure.Detail.find(c.why), std::string::npos) << result.Failure.Detail;
        EXPECT_FALSE(result.Failure.PlayerWritten);
    }
    // The player changed since: its music partition was moved.
    Bytes moved(installed.begin(), installed.begin() + SectorSize);
    // Moves the start of the partition in the table by 8 sectors, from 1,000 to 1,008 for example.
    // Only the first sector is rewritten; no data of the partition moves.
    PutLe32(moved, PartitionEntryOffset(2) + EntryFirstSector,
            GetLe32(moved, PartitionEntryOffset(2) + EntryFirstSector) + 8);
    fixtures::WriteBytes(player.Image(), 0, moved);
    // This backup is the player's own and undamaged, so the moved partition is the only reason
    // left to refuse it.
    const InstallResult elsewhere = player.Restore(kept);
    EXPECT_EQ(elsewhere.Failure.Cause, FailureCause::BackupUnusable) << Why(elsewhere);
    EXPECT_NE(elsewhere.Failure.Detail.find("music partition lies elsewhere"), std::string::npos);
    // The first sector is put back, so that the last comparison can cover the whole disk.
    fixtures::WriteBytes(player.Image(), 0,
                         Bytes(installed.begin(), installed.begin() + SectorSize));

    fs::remove(kept);
    // With no path given and the folder empty, the cause is NoBackup, unlike a named file that is
    // missing, which gives BackupUnusable.
    const InstallResult none = player.Restore();
    EXPECT_EQ(none.Failure.Cause, FailureCause::NoBackup) << Why(none);
    // Compared with the disk as installed, so this one check covers every refusal above.
    EXPECT_TRUE(fixtures::ReadFile(player.Image()) == installed);
}

} // namespace
} // namespace sorvex
