// sorvex-install as delivered, given what is not a backup file: a FIFO named with --restore, and a
// FIFO and a folder among the kept backups; and an interrupt while a restore reads its backup. It
// ends by itself, names what it refused and leaves the disk as it was: once it holds the player it
// holds off signals, so nothing may wait there on what the user named.
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/environment.h"
#include "tests/fixtures/player_test_disk.h"
#include "tests/fixtures/watched_program.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <vector>

namespace sorvex {
namespace {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

fixtures::WatchedRun RunInstaller(const std::vector<std::string>& arguments,
                                  const fixtures::SignalCue& cue = {}) {
    std::vector<std::string> command{DELIVERED_INSTALLER};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return fixtures::RunWatched(command, cue);
}

TEST(ConsoleBackupInput, ARestoreOfAFifoEndsAtOnceAndSaysWhatItIs) {
    fixtures::TestDirectory directory;
    fixtures::PlayerTestDisk player{directory};
    const std::string fifo = directory.File("backup-fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fixtures::WatchedRun run = RunInstaller({"--restore", fifo, "--yes"});
    EXPECT_FALSE(run.hung) << run.output;
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(Contains(run.output, "it is a FIFO (named pipe)")) << run.output;
    EXPECT_TRUE(Contains(run.output, "Nothing was written to the player.")) << run.output;
    EXPECT_TRUE(fixtures::ReadFile(player.Image()) == player.Original());
}

// An install keeps the backup; a FIFO and a folder named as backups beside it are passed over by
// the list and by the restore, which puts the player back.
TEST(ConsoleBackupInput, TheKeptBackupsPassOverAFifoAndAFolder) {
    fixtures::TestDirectory directory;
    fixtures::PlayerTestDisk player{directory};
    fixtures::TestDirectory temporary;
    fixtures::ScopedVariable tmpdir("TMPDIR", temporary.Path());
    const fixtures::WatchedRun installed = RunInstaller({"--yes"});
    ASSERT_EQ(installed.status, 0) << installed.output;
    const std::string backups = directory.File("backups");
    ASSERT_EQ(std::distance(fs::directory_iterator(backups), fs::directory_iterator()), 1);
    const std::string kept = fs::directory_iterator(backups)->path().string();
    ASSERT_EQ(
        mkfifo((backups + "/player-00000000-96MiB-20990101-000000.sorvex-backup").c_str(), 0600),
        0);
    fs::create_directory(backups + "/player-00000000-96MiB-20990101-000001.sorvex-backup");

    const fixtures::WatchedRun listed = RunInstaller({"--list-backups"});
    EXPECT_FALSE(listed.hung) << listed.output;
    EXPECT_EQ(listed.status, 0) << listed.output;
    EXPECT_TRUE(Contains(listed.output, kept)) << listed.output;

    const fixtures::WatchedRun restored = RunInstaller({"--restore", "--yes"});
    EXPECT_FALSE(restored.hung) << restored.output;
    EXPECT_EQ(restored.status, 0) << restored.output;
    EXPECT_TRUE(Contains(restored.output, "The player is back as the backup " + kept))
        << restored.output;
    EXPECT_TRUE(fixtures::ReadFile(player.Image()) == player.Original());
    EXPECT_TRUE(fs::is_empty(temporary.Path()));
}

// Until the first write an interrupt ends a restore, the reading of its backup included, with
// nothing written; the program ends the way the signal asked.
TEST(ConsoleBackupInput, AnInterruptWhileTheBackupIsCheckedStopsTheRestore) {
    fixtures::TestDirectory directory;
    fixtures::PlayerTestDisk player{directory};
    const fixtures::WatchedRun installed = RunInstaller({"--yes"});
    ASSERT_EQ(installed.status, 0) << installed.output;
    const fixtures::Bytes installedDisk = fixtures::ReadFile(player.Image());
    const fixtures::WatchedRun run =
        RunInstaller({"--restore", "--yes"}, {"Checking the backup", SIGINT});
    EXPECT_FALSE(run.hung) << run.output;
    EXPECT_EQ(run.exitSignal, SIGINT) << run.output;
    EXPECT_TRUE(Contains(run.output, "stopped before anything was written")) << run.output;
    EXPECT_TRUE(fixtures::ReadFile(player.Image()) == installedDisk);
}

} // namespace
} // namespace sorvex
