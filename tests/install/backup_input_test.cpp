// What a restore takes from outside, on every system: a backup file of any size and a backups'
// folder that may be anything. Only a regular file no larger than a backup can be is read, a
// piece at a time, before the player is held; anything else is named and refused with the disk
// untouched; a backups' folder that is not a folder is named so by the install that would keep a
// backup in it and by the lists a restore chooses from.
#include "install/backup_folder.h"
#include "install/backup_match.h"
#include "install/player_backup.h"
#include "tests/fixtures/bytes.h"
#include "tests/install/restore_target.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace sorvex {
namespace {

namespace fs = std::filesystem;

// A backup whose every block is stored whole: the largest file a backup can be.
PlayerBackup BackupWithoutZeroBlocks() {
    PlayerBackup backup;
    backup.Identity.DiskLength = 96 * fixtures::MiB;
    backup.Identity.Date = 1796000000;
    backup.Area = fixtures::PatternBytes(PlanEnd - FirmwareOffset, 7);
    return backup;
}

// Each file is refused at its size, before anything of it is read (the progress of the read is
// never asked); the largest a backup can be is read whole.
TEST(BackupFileSize, OnlyAFileThatCanBeABackupIsRead) {
    fixtures::TestDirectory directory;
    const PlayerBackup largest = BackupWithoutZeroBlocks();
    const std::vector<std::uint8_t> bytes = BackupBytes(largest);
    ASSERT_EQ(static_cast<std::int64_t>(bytes.size()), LargestBackupFileSize());
    const std::string whole = directory.File("largest.sorvex-backup");
    fixtures::WriteFile(whole, bytes);
    std::vector<std::uint8_t> longer = bytes;
    longer.push_back(0);
    const std::string oneByteMore = directory.File("one-byte-more.sorvex-backup");
    fixtures::WriteFile(oneByteMore, longer);
    const std::string huge = directory.File("huge.sorvex-backup");
    fixtures::MakeSparseFile(huge, 6 * 1024 * fixtures::MiB);

    struct Case {
        const char* name;
        std::string path;
        BackupProblem problem;
    };
    for (const Case& c : {Case{"the largest a backup can be", whole, BackupProblem::None},
                          Case{"one byte more", oneByteMore, BackupProblem::TooLarge},
                          Case{"6 GiB", huge, BackupProblem::TooLarge}}) {
        SCOPED_TRACE(c.name);
        int piecesRead = 0;
        PlayerBackup read;
        EXPECT_EQ(ReadWholeBackup(c.path, read,
                                  [&](std::int64_t, std::int64_t) {
                                      ++piecesRead;
                                      return true;
                                  }),
                  c.problem);
        if (c.problem == BackupProblem::None) {
            EXPECT_TRUE(read.Area == largest.Area);
        } else {
            EXPECT_EQ(piecesRead, 0) << "it was read";
        }
    }
}

// A backup of an empty area: a file of a few sectors.
PlayerBackup ZeroBackup() {
    PlayerBackup backup;
    backup.Identity.DiskLength = 96 * fixtures::MiB;
    backup.Area.assign(static_cast<std::size_t>(PlanEnd - FirmwareOffset), 0);
    return backup;
}

TEST(BackupInput, AStopRequestedWhileTheBackupIsReadEndsTheRestoreThere) {
    RestoreTarget target;
    const std::string backup =
        target.BackupFile("own.sorvex-backup", BackupBytes(target.player.BackupOfOriginal()));
    // The first question comes at the step's start, the second after the first piece read.
    int asked = 0;
    InstallCallbacks callbacks;
    callbacks.StopRequested = [&] { return ++asked >= 2; };
    const InstallResult result = target.player.Restore(backup, callbacks);
    EXPECT_EQ(result.Failure.Cause, FailureCause::Stopped) << Why(result);
    EXPECT_EQ(result.Failure.Step, InstallStep::ChooseBackup);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(fixtures::ReadFile(target.player.Image()) == target.player.Original());
}

// Refused in ChooseBackup, before the player is held: a wait or a fault in what the user named
// never keeps the player held.
TEST(BackupInput, ARestoreRefusesWhatIsNotABackupFileBeforeHoldingThePlayer) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
        const char* says;
    };
    const Case cases[] = {
        {"a folder", [](const std::string& path) { fs::create_directory(path); }, "it is a folder"},
        {"a sparse file of 6 GiB",
         [](const std::string& path) { fixtures::MakeSparseFile(path, 6 * 1024 * fixtures::MiB); },
         "larger than any backup"},
        {"nothing", [](const std::string&) {}, "no such file"},
        {"an empty file", [](const std::string& path) { fixtures::WriteFile(path, {}); },
         "not a backup"},
    };
    RestoreTarget target;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = target.directory.File(std::string(c.name) + ".sorvex-backup");
        c.make(path);
        target.ExpectRefused(target.player.Restore(path), FailureCause::BackupUnusable,
                             InstallStep::ChooseBackup, c.says);
    }
}

// The install keeps its backup only in a folder; what is in the way is named, and nothing is made
// or written through it.
TEST(BackupFolder, KeepingABackupNamesWhatIsInTheWayOfItsFolder) {
    fixtures::TestDirectory directory;
    const std::string file = directory.File("a-file");
    fixtures::WriteFile(file, {1, 2, 3});
    struct Case {
        const char* name;
        std::string folder;
        std::string says; // empty: kept
    };
    const Case cases[] = {
        {"a file", file, "the backups' folder " + file + " is a file, not a folder"},
        {"under a file", file + "/backups",
         "the backups' folder " + file + "/backups is not there: " + file +
             " is a file, not a folder"},
        {"missing, with the folder above it", directory.File("made/backups"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        const std::optional<std::string> kept = KeepBackupIn(c.folder, ZeroBackup(), why);
        EXPECT_EQ(why, c.says);
        EXPECT_EQ(kept.has_value(), c.says.empty());
        EXPECT_TRUE(fixtures::ReadFile(file) == fixtures::Bytes({1, 2, 3}));
    }
}

// What the window's search and a restore without a file name learn of the folder: the backups in
// it, or why there are none to be had.
TEST(BackupFolder, ARestoreWithoutAFileSaysWhyTheFolderCannotBeListed) {
    RestoreTarget target;
    const std::string file = target.directory.File("a-file");
    fixtures::WriteFile(file, {1, 2, 3});
    struct Case {
        const char* name;
        std::string folder;
        BackupFolderProblem problem;
        std::string says;
    };
    const Case cases[] = {
        {"missing", target.directory.File("none"), BackupFolderProblem::Missing,
         "the backups' folder " + target.directory.File("none") + " does not exist"},
        {"a file", file, BackupFolderProblem::NotAFolder,
         "the backups' folder " + file + " is a file, not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KeptBackupList list = ListKeptBackups(c.folder);
        EXPECT_EQ(list.Folder.Problem, c.problem);
        EXPECT_EQ(BackupFolderText(list.Folder), c.says);
        fixtures::ScopedVariable backups("SORVEX_BACKUP_DIR", c.folder);
        target.ExpectRefused(target.player.Restore(), FailureCause::NoBackup,
                             InstallStep::ChooseBackup, c.says);
    }
}

TEST(BackupFolder, WhatIsNotABackupFileInTheFolderIsPassedOver) {
    RestoreTarget target;
    const std::string folder = target.player.Backups();
    fs::create_directories(folder);
    std::vector<std::uint8_t> good = BackupBytes(target.player.BackupOfOriginal());
    fixtures::WriteFile(folder + "/good.sorvex-backup", good);
    fs::create_directory(folder + "/a-folder.sorvex-backup");
    fixtures::WriteFile(folder + "/empty.sorvex-backup", {});
    good[8] = 2;
    fixtures::WriteFile(folder + "/later-format.sorvex-backup", good);

    const KeptBackupList list = ListKeptBackups(folder);
    EXPECT_EQ(list.Folder.Problem, BackupFolderProblem::None);
    ASSERT_EQ(list.Backups.size(), 1u);
    EXPECT_EQ(fs::path(list.Backups[0].Path).filename(), "good.sorvex-backup");
    EXPECT_EQ(PassedOverByName(list),
              (std::vector<std::pair<std::string, BackupProblem>>{
                  {"a-folder.sorvex-backup", BackupProblem::Folder},
                  {"empty.sorvex-backup", BackupProblem::NotABackup},
                  {"later-format.sorvex-backup", BackupProblem::UnknownVersion}}));

    const InstallResult restored = target.player.Restore();
    ASSERT_TRUE(restored.Succeeded) << Why(restored);
    EXPECT_EQ(fs::path(restored.BackupPath).filename(), "good.sorvex-backup");
    EXPECT_TRUE(fixtures::ReadFile(target.player.Image()) == target.player.Original());
}

// A list knows a backup by its header alone; a file damaged further on is listed, and a restore
// that takes it (here, the newest) reads it whole and refuses it with its damage, nothing written.
TEST(BackupFolder, ABackupDamagedPastItsHeaderIsListedAndRefusedWhenTaken) {
    RestoreTarget target;
    const std::string folder = target.player.Backups();
    fs::create_directories(folder);
    const PlayerBackup original = target.player.BackupOfOriginal();
    fixtures::WriteFile(folder + "/good.sorvex-backup", BackupBytes(original));
    PlayerBackup newer = original;
    newer.Identity.Date += 60;
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        const char* says;
    };
    const Case cases[] = {
        {"a flipped byte in a block", [](auto& b) { b[b.size() / 2] ^= 1; },
         "its bytes are damaged"},
        {"its last blocks cut off", [](auto& b) { b.erase(b.end() - 40000, b.end()); },
         "cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes = BackupBytes(newer);
        c.damage(bytes);
        const std::string damaged = folder + "/damaged.sorvex-backup";
        fixtures::WriteFile(damaged, bytes);

        const KeptBackupList list = ListKeptBackups(folder);
        ASSERT_EQ(list.Backups.size(), 2u);
        EXPECT_EQ(fs::path(list.Backups[0].Path).filename(), "damaged.sorvex-backup");
        EXPECT_TRUE(list.PassedOver.empty());
        const InstallResult refused = target.player.Restore();
        target.ExpectRefused(refused, FailureCause::BackupUnusable, InstallStep::ChooseBackup,
                             c.says);
        EXPECT_EQ(fs::path(refused.Failure.Subject).filename(), "damaged.sorvex-backup");
        fs::remove(damaged);
    }
    const InstallResult restored = target.player.Restore();
    ASSERT_TRUE(restored.Succeeded) << Why(restored);
    EXPECT_EQ(fs::path(restored.BackupPath).filename(), "good.sorvex-backup");
}

// The window looks for a backup to offer as soon as it finds a player that carries this
// installer's firmware; a folder named as a backup once ended it with an empty error box.
TEST(BackupFolder, TheWindowsOfferPassesOverAFolderNamedAsABackup) {
    fixtures::TestDirectory directory;
    BackupTestPlayer player(directory);
    const InstallResult installed = player.Install();
    ASSERT_TRUE(installed.Succeeded) << Why(installed);
    fs::create_directory(player.Backups() + "/player-00000000-96MiB-20990101-000000.sorvex-backup");
    EXPECT_EQ(player.BackupOfOwnFirmware(), installed.BackupPath);
}

} // namespace
} // namespace sorvex
