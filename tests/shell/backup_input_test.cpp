// sorvex-install as delivered, given what is not a backup file: a FIFO named with --restore, and a
// FIFO and a folder among the kept backups; and an interrupt while a restore reads its backup. It
// ends by itself, names what it refused and leaves the disk as it was: once it holds the player it
// holds off signals, so nothing may wait there on what the user named.
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/environment.h"
#include "tests/fixtures/player_test_disk.h"

#include <array>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace sorvex {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    int exitSignal = 0;
    // It gave no sign of ending for two minutes and was killed.
    bool hung = false;
    std::string output; // standard output and standard error together
};

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Runs the installer with its input from /dev/null; once a line holding `cue` has come, `signal`
// is sent to it.
Outcome RunInstaller(std::vector<std::string> arguments, const std::string& cue = "",
                     int signal = 0) {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 2);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    arguments.insert(arguments.begin(), DELIVERED_INSTALLER);
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    EXPECT_EQ(posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    Outcome run;
    bool sent = false;
    std::array<char, 4096> buffer{};
    for (;;) {
        pollfd ready{ends[0], POLLIN, 0};
        if (poll(&ready, 1, 120'000) == 0) {
            run.hung = true;
            kill(child, SIGKILL);
            break;
        }
        const ssize_t count = read(ends[0], buffer.data(), buffer.size());
        if (count <= 0) {
            break;
        }
        run.output.append(buffer.data(), static_cast<std::size_t>(count));
        if (signal != 0 && !sent && Contains(run.output, cue)) {
            sent = true;
            kill(child, signal);
        }
    }
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    run.exitSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(ConsoleBackupInput, ARestoreOfAFifoEndsAtOnceAndSaysWhatItIs) {
    fixtures::TestDirectory directory;
    fixtures::PlayerTestDisk player{directory};
    const std::string fifo = directory.File("backup-fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const Outcome run = RunInstaller({"--restore", fifo, "--yes"});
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
    const Outcome installed = RunInstaller({"--yes"});
    ASSERT_EQ(installed.status, 0) << installed.output;
    const std::string backups = directory.File("backups");
    ASSERT_EQ(std::distance(fs::directory_iterator(backups), fs::directory_iterator()), 1);
    const std::string kept = fs::directory_iterator(backups)->path().string();
    ASSERT_EQ(
        mkfifo((backups + "/player-00000000-96MiB-20990101-000000.sorvex-backup").c_str(), 0600),
        0);
    fs::create_directory(backups + "/player-00000000-96MiB-20990101-000001.sorvex-backup");

    const Outcome listed = RunInstaller({"--list-backups"});
    EXPECT_FALSE(listed.hung) << listed.output;
    EXPECT_EQ(listed.status, 0) << listed.output;
    EXPECT_TRUE(Contains(listed.output, kept)) << listed.output;

    const Outcome restored = RunInstaller({"--restore", "--yes"});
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
    const Outcome installed = RunInstaller({"--yes"});
    ASSERT_EQ(installed.status, 0) << installed.output;
    const fixtures::Bytes installedDisk = fixtures::ReadFile(player.Image());
    const Outcome run = RunInstaller({"--restore", "--yes"}, "Checking the backup", SIGINT);
    EXPECT_FALSE(run.hung) << run.output;
    EXPECT_EQ(run.exitSignal, SIGINT) << run.output;
    EXPECT_TRUE(Contains(run.output, "stopped before anything was written")) << run.output;
    EXPECT_TRUE(fixtures::ReadFile(player.Image()) == installedDisk);
}

} // namespace
} // namespace sorvex
