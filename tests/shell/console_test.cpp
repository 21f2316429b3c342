// sorvex-install as delivered, run as a user runs it: its options, no player, a player in use, an
// answer other than "yes", a whole install with plain progress lines into a pipe, a failure with
// its reason and advice, and Ctrl-C before and during the writes.
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/environment.h"
#include "tests/fixtures/loop_disk.h"
#include "tests/fixtures/player_test_disk.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace sorvex {
namespace {

using fixtures::Bytes;
using fixtures::Quoted;

struct Outcome {
    int status;
    std::string output; // standard output and standard error together
};

Outcome RunInstaller(const std::string& arguments, const std::string& input = "",
                     const std::string& installer = DELIVERED_INSTALLER) {
    const std::string command =
        "printf %s " + Quoted(input) + " | " + Quoted(installer) + " " + arguments + " 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    Outcome outcome{-1, ""};
    std::array<char, 4096> buffer{};
    while (const std::size_t count = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
        outcome.output.append(buffer.data(), count);
    }
    const int status = pclose(pipe);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(Console, AnswersItsOptions) {
    struct Case {
        const char* arguments;
        int status;
        const char* shows;
    };
    for (const Case& c : {Case{"--help", 0, "Usage: sorvex-install [--yes]"},
                          Case{"--version", 0, "sorvex-install 0."},
                          Case{"--force", 1, "unknown option '--force'"}}) {
        SCOPED_TRACE(c.arguments);
        const Outcome outcome = RunInstaller(c.arguments);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_TRUE(Contains(outcome.output, c.shows)) << outcome.output;
    }
}

TEST(Console, SaysSoWhenNoPlayerIsAttached) {
    fixtures::TestDirectory empty;
    fixtures::ScopedVariable drives("SORVEX_DRIVE_DIR", empty.Path());
    const Outcome outcome = RunInstaller("--yes");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(Contains(outcome.output, "iPod is not found")) << outcome.output;
}

TEST(Console, WritesNothingWithoutAYes) {
    fixtures::TestDirectory directory;
    fixtures::PlayerTestDisk player{directory};
    fixtures::ScopedVariable tmpdir("TMPDIR", directory.Path());
    for (const char* answer : {"no\n", "YES\n", ""}) {
        SCOPED_TRACE(answer);
        const Outcome outcome = RunInstaller("", answer);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_TRUE(Contains(outcome.output, player.Image())) << outcome.output;
        EXPECT_TRUE(Contains(outcome.output, "Type \"yes\" to install")) << outcome.output;
        EXPECT_EQ(fixtures::ReadFile(player.Image()), player.Original());
    }
}

TEST(Console, InstallsWithPlainLinesIntoAPipe) {
    fixtures::TestDirectory directory;
    fixtures::PlayerTestDisk player{directory};
    fixtures::TestDirectory temporary;
    fixtures::ScopedVariable tmpdir("TMPDIR", temporary.Path());
    const Outcome outcome = RunInstaller("", "yes\n");
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    for (const char* line : {"Saving the firmware area\n", "Writing the root filesystem\n",
                             "The installation completed successfully\n"}) {
        EXPECT_TRUE(Contains(outcome.output, line)) << line;
    }
    EXPECT_FALSE(Contains(outcome.output, "\r"));
    EXPECT_NE(fixtures::ReadFile(player.Image()), player.Original());
    EXPECT_TRUE(std::filesystem::is_empty(temporary.Path()));
}

TEST(Console, SaysThePlayerIsInUseInsteadOfAsking) {
    fixtures::TestDirectory directory;
    fixtures::PlayerTestDisk player{directory};
    const int other = open(player.Image().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    const Outcome outcome = RunInstaller("", "yes\n");
    close(other);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(Contains(outcome.output, "The player is in use: another program has " +
                                             player.Image() + " open"))
        << outcome.output;
    EXPECT_TRUE(Contains(outcome.output, "Unmount or eject")) << outcome.output;
    EXPECT_FALSE(Contains(outcome.output, "Type \"yes\"")) << outcome.output;
    EXPECT_EQ(fixtures::ReadFile(player.Image()), player.Original());
}

// The installer started with --yes and its output read as it comes; once a line holding `cue`
// has come, the signal is sent `times` times.
struct Interrupted {
    int exitSignal = 0;
    int status = -1;
    std::string output;
};

Interrupted InterruptAt(const std::string& cue, int signal, int times) {
    int pipeEnds[2];
    EXPECT_EQ(pipe(pipeEnds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::string program = DELIVERED_INSTALLER;
    std::string yes = "--yes";
    char* arguments[] = {program.data(), yes.data(), nullptr};
    pid_t child = 0;
    EXPECT_EQ(posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    Interrupted result;
    bool sent = false;
    std::array<char, 4096> buffer{};
    for (ssize_t count; (count = read(pipeEnds[0], buffer.data(), buffer.size())) > 0;) {
        result.output.append(buffer.data(), static_cast<std::size_t>(count));
        if (!sent && Contains(result.output, cue)) {
            sent = true;
            for (int i = 0; i < times; ++i) {
                kill(child, signal);
            }
        }
    }
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    result.exitSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Before the first write an interrupt stops the install cleanly at the next step: nothing written,
// no work file left, and the program ends the way the signal asked.
TEST(Console, AnInterruptBeforeTheWritesStopsCleanly) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        fixtures::TestDirectory directory;
        fixtures::PlayerTestDisk player{directory};
        fixtures::TestDirectory temporary;
        fixtures::ScopedVariable tmpdir("TMPDIR", temporary.Path());
        const Interrupted run = InterruptAt("Checking the root filesystem images", signal, 1);
        EXPECT_EQ(run.exitSignal, signal) << run.output;
        EXPECT_TRUE(Contains(run.output, "The installation was stopped before anything was "
                                         "written to the player"))
            << run.output;
        EXPECT_TRUE(Contains(run.output, "Its work files have been removed.")) << run.output;
        EXPECT_EQ(fixtures::ReadFile(player.Image()), player.Original());
        EXPECT_TRUE(std::filesystem::is_empty(temporary.Path()));
    }
}

// From the first write to the last an interrupt is held: the install completes, a second Ctrl-C is
// told why it cannot stop now, and only then does the program end as asked.
TEST(Console, AnInterruptDuringTheWritesIsHeldUntilTheEnd) {
    fixtures::TestDirectory directory;
    fixtures::PlayerTestDisk player{directory};
    fixtures::TestDirectory temporary;
    fixtures::ScopedVariable tmpdir("TMPDIR", temporary.Path());
    const Interrupted run = InterruptAt("Every check passed; writing to", SIGINT, 2);
    EXPECT_EQ(run.exitSignal, SIGINT) << run.output;
    EXPECT_TRUE(Contains(run.output, "The installation cannot be stopped now")) << run.output;
    EXPECT_TRUE(Contains(run.output, "The installation completed successfully\n")) << run.output;
    EXPECT_NE(fixtures::ReadFile(player.Image()), player.Original());
    EXPECT_TRUE(std::filesystem::is_empty(temporary.Path()));
}

// An installer file damaged after it was built: whatever of it an install would carry onto the
// player differs from what the build recorded, and the install is refused before any write.
TEST(Console, RefusesADamagedInstallerFile) {
    const Bytes delivered = fixtures::ReadFile(DELIVERED_INSTALLER);
    const auto offsetOf = [&delivered](const std::string& file) {
        const Bytes payload = fixtures::ReadFile(file);
        const auto found = std::search(delivered.begin(), delivered.end(), payload.begin(),
                                       payload.begin() + 256);
        EXPECT_NE(found, delivered.end()) << file;
        return static_cast<std::int64_t>(found - delivered.begin());
    };
    const std::int64_t englishStart =
        static_cast<std::int64_t>(delivered.size()) - 2 * 32901120;
    struct Case {
        const char* name;
        std::int64_t position;
        std::int64_t length;
        const char* payload;
    };
    const Case cases[] = {
        {"a flipped byte in the kernel", offsetOf(KERNEL_IMAGE) + 1000, 1, "the Linux kernel"},
        {"a flipped byte in the tool", offsetOf(BOOTMERGE) + 5000, 1, "the firmware tool"},
        {"a flipped byte in the English root image", englishStart + 5 * 1024 + 7, 1,
         "the English root filesystem"},
        {"a root image zeroed after 4 KiB", englishStart + 4096, 32901120 - 4096,
         "the English root filesystem"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::TestDirectory directory;
        fixtures::PlayerTestDisk player{directory};
        fixtures::TestDirectory temporary;
        fixtures::ScopedVariable tmpdir("TMPDIR", temporary.Path());
        Bytes damaged = delivered;
        for (std::int64_t at = c.position; at < c.position + c.length; ++at) {
            damaged[static_cast<std::size_t>(at)] =
                c.length == 1 ? damaged[static_cast<std::size_t>(at)] ^ 0x20 : 0;
        }
        const std::string installer = directory.File("sorvex-install");
        fixtures::WriteFile(installer, damaged);
        std::filesystem::permissions(installer, std::filesystem::perms::owner_all);
        const Outcome outcome = RunInstaller("--yes", "", installer);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_TRUE(Contains(outcome.output, std::string("The installer file is damaged (") +
                                                 c.payload + " differs from what was built)"))
            << outcome.output;
        EXPECT_EQ(fixtures::ReadFile(player.Image()), player.Original());
        EXPECT_TRUE(std::filesystem::is_empty(temporary.Path()));
    }
}

TEST(Console, ReportsAFailureWithItsReason) {
    fixtures::TestDirectory directory;
    fixtures::PlayerDiskSpec spec;
    spec.musicFirstSector = 70000;
    fixtures::PlayerTestDisk player{directory, spec};
    const Outcome outcome = RunInstaller("--yes");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(Contains(outcome.output, "Failed In Installation: The player's partition table "
                                         "does not fit the new layout"))
        << outcome.output;
    EXPECT_TRUE(Contains(outcome.output, "Nothing was written to the player.")) << outcome.output;
    EXPECT_TRUE(Contains(outcome.output, "the installer cannot be used on it")) << outcome.output;
    EXPECT_EQ(fixtures::ReadFile(player.Image()), player.Original());
}

// The simulated player as a real block device: a loop device with the player's two partitions,
// which the drive directory's drive0.img leads to.
class ConsoleOnABlockDevice : public ::testing::Test {
  protected:
    void SetUp() override {
        const fixtures::PlayerDiskSpec spec;
        std::string why;
        disk_ = fixtures::LoopDisk::Attach(
            player_.Image(),
            {{1, FirmwareOffsetBytes, fixtures::MusicOffset(spec) - FirmwareOffsetBytes},
             {2, fixtures::MusicOffset(spec), fixtures::MusicLength(spec)}},
            why);
        if (!disk_) {
            GTEST_SKIP() << why;
        }
        std::filesystem::create_symlink(disk_->Path(), drives_.File("drive0.img"));
    }

    static constexpr std::int64_t FirmwareOffsetBytes = 63 * 512;
    fixtures::TestDirectory directory_;
    fixtures::PlayerTestDisk player_{directory_};
    fixtures::TestDirectory drives_;
    fixtures::ScopedVariable driveDirectory_{"SORVEX_DRIVE_DIR", drives_.Path()};
    fixtures::TestDirectory temporary_;
    fixtures::ScopedVariable tmpdir_{"TMPDIR", temporary_.Path()};
    std::unique_ptr<fixtures::LoopDisk> disk_;
};

// A partition that another program holds or has mounted is named, with its mount point, before
// any question; nothing is written.
TEST_F(ConsoleOnABlockDevice, NamesAHeldOrMountedPartitionInsteadOfAsking) {
    const std::string partition = disk_->Partition(2);
    {
        const int holder = open(partition.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        const Outcome outcome = RunInstaller("", "yes\n");
        close(holder);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_TRUE(Contains(outcome.output, "another program has " + partition + " open"))
            << outcome.output;
        EXPECT_FALSE(Contains(outcome.output, "Type \"yes\"")) << outcome.output;
    }
    // The kernel here mounts no FAT; an ext4 music partition stands in for the desktop's mount.
    ASSERT_EQ(fixtures::Run(Quoted(MKFS_EXT4) + " -q -F " + Quoted(partition) + " >/dev/null 2>&1"),
              0);
    const Bytes before = fixtures::ReadFile(player_.Image());
    const std::string mountPoint = directory_.File("music");
    std::filesystem::create_directory(mountPoint);
    if (mount(partition.c_str(), mountPoint.c_str(), "ext4", MS_RDONLY, nullptr) != 0) {
        GTEST_SKIP() << "ext4 cannot be mounted here: " << std::strerror(errno);
    }
    const Outcome outcome = RunInstaller("", "yes\n");
    umount(mountPoint.c_str());
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(Contains(outcome.output, partition + " is mounted on " + mountPoint))
        << outcome.output;
    EXPECT_EQ(fixtures::ReadFile(player_.Image()), before);
}

TEST_F(ConsoleOnABlockDevice, InstallsOntoAFreeOne) {
    const Outcome outcome = RunInstaller("--yes");
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    const Bytes image = fixtures::ReadFile(ENGLISH_IMAGE);
    EXPECT_EQ(fixtures::ReadBytes(player_.Image(), 8225280, std::ssize(image)), image);
    EXPECT_TRUE(std::filesystem::is_empty(temporary_.Path()));
}

} // namespace
} // namespace sorvex
