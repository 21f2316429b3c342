// sorvex-install run by a user, as in a desktop's terminal, and the window as its desktop entry
// starts it: the delivered programs started through setpriv as one of the udisks2 stack's test
// users (udisks_stack.h), on a simulated player behind a loop device that only root may open.
// Everything it does to the player goes through the real udisks2, which polkit allows the granted
// user and refuses the other: the open for detection and for the hold, the unmount of a mounted
// partition, the new table told to the kernel.
#include "disk/disk_map.h"
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/environment.h"
#include "tests/fixtures/loop_disk.h"
#include "tests/fixtures/player_test_disk.h"
#include "tests/fixtures/udisks_stack.h"
#include "tests/fixtures/watched_program.h"
#include "tests/shell/console_run.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <poll.h>
#include <set>
#include <sstream>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace sorvex {
namespace {

using fixtures::Bytes;
using fixtures::Quoted;
using fixtures::TestUser;

class ConsoleAsTheUser : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { stack_ = fixtures::UdisksStack::Start(why_); }
    static void TearDownTestSuite() { stack_.reset(); }

    void SetUp() override {
        if (stack_ == nullptr) {
            GTEST_SKIP() << why_;
        }
        std::string why;
        disk_ = fixtures::LoopDisk::Attach(player_.Image(), Partitions(), why);
        if (!disk_) {
            GTEST_SKIP() << why;
        }
        ASSERT_TRUE(stack_->WaitForBlockDevice(disk_->Path().substr(5)));
        std::filesystem::create_symlink(disk_->Path(), drives_.File("drive0.img"));
        std::filesystem::copy_file(player_.Image(), rootDrives_.File("drive0.img"));
        // The user writes its work files and backups; root's run of the same install its own.
        for (const fixtures::TestDirectory* directory : {&temporary_, &backups_}) {
            ASSERT_EQ(chown(directory->Path().c_str(), stack_->GrantedUser().uid,
                            stack_->GrantedUser().gid),
                      0);
        }
    }

    static std::vector<fixtures::LoopPartition> Partitions() {
        const fixtures::PlayerDiskSpec spec;
        return {{1, FirmwareOffset, fixtures::MusicOffset(spec) - FirmwareOffset},
                {2, fixtures::MusicOffset(spec), fixtures::MusicLength(spec)}};
    }

    // The delivered installer as the user, with this test's environment (the private system bus,
    // the drive directory, the backups' and the work files' directories).
    static Outcome AsUser(const TestUser& user, const std::string& arguments,
                          const std::string& input = "", const std::string& before = "") {
        return RunInstaller(arguments, input, DELIVERED_INSTALLER, before,
                            Quoted(SETPRIV) + " --reuid=" + std::to_string(user.uid) +
                                " --regid=" + std::to_string(user.gid) + " --init-groups");
    }

    // The same install as root on a copy of the player that it opens itself, as a disk image.
    Outcome AsRootOnACopy(const std::string& arguments) {
        return RunInstaller(arguments, "", DELIVERED_INSTALLER,
                            "export SORVEX_DRIVE_DIR=" + Quoted(rootDrives_.Path()) +
                                " SORVEX_BACKUP_DIR=" + Quoted(rootDrives_.File("backups")) + "; ");
    }

    static inline std::unique_ptr<fixtures::UdisksStack> stack_;
    static inline std::string why_;
    fixtures::TestDirectory directory_;
    fixtures::TestDirectory rootDrives_;
    fixtures::PlayerTestDisk player_{directory_};
    fixtures::TestDirectory drives_;
    fixtures::ScopedVariable driveDirectory_{"SORVEX_DRIVE_DIR", drives_.Path()};
    fixtures::TestDirectory backups_;
    fixtures::ScopedVariable backupDirectory_{"SORVEX_BACKUP_DIR", backups_.Path()};
    fixtures::TestDirectory temporary_;
    fixtures::ScopedVariable tmpdir_{"TMPDIR", temporary_.Path()};
    std::unique_ptr<fixtures::LoopDisk> disk_;
};

// The partitions the kernel knows of the disk at the device path given, as (first sector, number
// of sectors) from sysfs.
std::set<std::pair<std::int64_t, std::int64_t>> KernelPartitions(const std::string& device) {
    const std::filesystem::path disk = "/sys/class/block/" + device.substr(device.rfind('/') + 1);
    std::set<std::pair<std::int64_t, std::int64_t>> partitions;
    for (const auto& entry : std::filesystem::directory_iterator(disk)) {
        if (std::filesystem::exists(entry.path() / "partition")) {
            std::int64_t start = 0;
            std::int64_t size = 0;
            std::ifstream(entry.path() / "start") >> start;
            std::ifstream(entry.path() / "size") >> size;
            partitions.emplace(start, size);
        }
    }
    return partitions;
}

// The install and the restore through udisks2 leave the player byte for byte as the same install
// and restore leave it as root: the hold that udisks2 opens (exclusive, uncached, not synchronous,
// flushed where the order matters) writes what the program's own open writes; and the kernel,
// told through udisks2, reads the new table after the install and the old one after the restore.
TEST_F(ConsoleAsTheUser, InstallsAndRestoresThroughUdisksAsRootDoesDirectly) {
    const std::pair<std::int64_t, std::int64_t> linux{LinuxFirstSector, LinuxPartitionSectors};
    const auto partitionsGiven = KernelPartitions(disk_->Path());
    const TestUser& user = stack_->GrantedUser();
    const Outcome installed = AsUser(user, "--yes");
    ASSERT_EQ(installed.status, 0) << installed.output;
    EXPECT_TRUE(Contains(installed.output, "The installation completed successfully\n"))
        << installed.output;
    const Outcome rootInstalled = AsRootOnACopy("--yes");
    ASSERT_EQ(rootInstalled.status, 0) << rootInstalled.output;
    const Bytes image = fixtures::ReadFile(player_.Image());
    EXPECT_NE(image, player_.Original());
    EXPECT_TRUE(image == fixtures::ReadFile(rootDrives_.File("drive0.img")))
        << "the user's install differs from root's:\n"
        << installed.output << rootInstalled.output;
    EXPECT_TRUE(std::filesystem::is_empty(temporary_.Path()));
    // The kernel read the table again (the partitions the test gave it are gone) and, where it
    // reads MS-DOS tables at all (this test machine's kernel does not), knows the new one.
    const auto known = KernelPartitions(disk_->Path());
    EXPECT_NE(known, partitionsGiven);
    if (!known.empty()) {
        EXPECT_TRUE(known.contains(linux));
    }

    const Outcome restored = AsUser(user, "--restore --yes");
    ASSERT_EQ(restored.status, 0) << restored.output;
    EXPECT_FALSE(KernelPartitions(disk_->Path()).contains(linux));
    const Outcome rootRestored = AsRootOnACopy("--restore --yes");
    ASSERT_EQ(rootRestored.status, 0) << rootRestored.output;
    EXPECT_TRUE(fixtures::ReadFile(player_.Image()) == player_.Original());
    EXPECT_TRUE(fixtures::ReadFile(rootDrives_.File("drive0.img")) == player_.Original());
}

// A user whom polkit refuses is told so, in its own words and not as a player missing or in use,
// and nothing is written.
TEST_F(ConsoleAsTheUser, TellsARefusalByPolkitAndWritesNothing) {
    const Outcome outcome = AsUser(stack_->RefusedUser(), "--yes");
    EXPECT_EQ(outcome.status, 1) << outcome.output;
    EXPECT_TRUE(Contains(outcome.output, "This user is not authorised to open the player"))
        << outcome.output;
    EXPECT_TRUE(Contains(outcome.output, "give the password the system asks for"))
        << outcome.output;
    EXPECT_TRUE(Contains(outcome.output, "nothing was written to the player")) << outcome.output;
    for (const char* other : {"not found", "in use"}) {
        EXPECT_FALSE(Contains(outcome.output, other)) << outcome.output;
    }
    EXPECT_TRUE(fixtures::ReadFile(player_.Image()) == player_.Original());
}

// Without a drive directory the candidates are udisks2's whole disks that are the user's own
// (removable, or on USB): this machine's disk is its own and loop devices are no candidates, so
// nothing is opened, and a user whom polkit would refuse is told only that no player is attached.
TEST_F(ConsoleAsTheUser, OpensNoDiskOfTheMachineLookingForThePlayer) {
    const Outcome outcome = AsUser(stack_->RefusedUser(), "--yes", "", "unset SORVEX_DRIVE_DIR; ");
    EXPECT_EQ(outcome.status, 1) << outcome.output;
    EXPECT_TRUE(Contains(outcome.output, "iPod is not found")) << outcome.output;
    // Neither refused by polkit nor, as a direct open would be, by the system.
    for (const char* refusal : {"not authorised", "as administrator"}) {
        EXPECT_FALSE(Contains(outcome.output, refusal)) << outcome.output;
    }
}

// The music partition mounted by another (root, as a desktop's automounter would for its user;
// ext4 stands in for FAT, which this kernel cannot mount) is listed, unmounted through udisks2
// once the user says yes, and the install goes on.
TEST_F(ConsoleAsTheUser, UnmountsAMountedPartitionThroughUdisksAfterTheYes) {
    const std::string partition = disk_->Partition(2);
    ASSERT_EQ(fixtures::Run(Quoted(MKFS_EXT4) + " -q -F " + Quoted(partition) + " >/dev/null 2>&1"),
              0);
    const std::string mountPoint = directory_.File("music");
    std::filesystem::create_directory(mountPoint);
    if (mount(partition.c_str(), mountPoint.c_str(), "ext4", 0, nullptr) != 0) {
        GTEST_SKIP() << "ext4 cannot be mounted here: " << std::strerror(errno);
    }
    const Outcome outcome = AsUser(stack_->GrantedUser(), "", "yes\n");
    const bool stillMounted = umount(mountPoint.c_str()) == 0;
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_TRUE(
        Contains(outcome.output, "Mounted now, and unmounted before anything is written:\n  " +
                                     partition + " on " + mountPoint + "\n"))
        << outcome.output;
    EXPECT_FALSE(stillMounted);
    const Bytes root = fixtures::ReadFile(ENGLISH_IMAGE);
    EXPECT_EQ(fixtures::ReadBytes(player_.Image(), LinuxOffset, std::ssize(root)), root);
}

// With --wait the user's console looks again when udisks2 says that a disk came: here the loop
// device attached while it waits, which the drive directory reaches through a link made outside
// it, so that only udisks2's word tells of it. The install then goes through udisks2 as always.
TEST_F(ConsoleAsTheUser, WaitsForAPlayerThatUdisksTellsOf) {
    disk_.reset();
    const fixtures::TestDirectory links;
    const std::string device = links.File("device");
    const std::string drive = drives_.File("drive0.img");
    std::filesystem::remove(drive);
    std::filesystem::create_symlink(device, drive);
    std::unique_ptr<fixtures::LoopDisk> attached;
    std::string why;
    const TestUser& user = stack_->GrantedUser();
    const fixtures::WatchedRun run = fixtures::RunWatched(
        {SETPRIV, "--reuid=" + std::to_string(user.uid), "--regid=" + std::to_string(user.gid),
         "--init-groups", DELIVERED_INSTALLER, "--wait", "--yes"},
        {.text = "Waiting for an iPod to be attached (Ctrl-C to stop)\n", .action = [&] {
             attached = fixtures::LoopDisk::Attach(player_.Image(), Partitions(), why);
             if (attached) {
                 std::filesystem::create_symlink(attached->Path(), device);
             }
         }});
    ASSERT_TRUE(attached) << why;
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "iPod is not found")) << run.output;
    EXPECT_TRUE(Contains(run.output, "The installation completed successfully\n")) << run.output;
    const Bytes root = fixtures::ReadFile(ENGLISH_IMAGE);
    EXPECT_EQ(fixtures::ReadBytes(player_.Image(), LinuxOffset, std::ssize(root)), root);
}

// The process whose command line is the agent's for the program given, or 0.
pid_t AgentFor(pid_t program) {
    const std::string wanted = std::string("/usr/bin/pkttyagent") + '\0' + "--process" + '\0' +
                               std::to_string(program) + '\0';
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        const std::string line{std::istreambuf_iterator<char>(in), {}};
        if (line.starts_with(wanted)) {
            return static_cast<pid_t>(std::stol(name));
        }
    }
    return 0;
}

// Reads what the terminal shows until `text` appears or a minute has passed.
bool ShowsWithin(int terminal, const std::string& text, std::string& shown) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!Contains(shown, text) && std::chrono::steady_clock::now() < end) {
        pollfd ready{terminal, POLLIN, 0};
        if (poll(&ready, 1, 1000) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t count = read(terminal, buffer, sizeof buffer);
        if (count <= 0) {
            break;
        }
        shown.append(buffer, static_cast<std::size_t>(count));
    }
    return Contains(shown, text);
}

// In a terminal, the console has polkit's text agent registered for itself alone while it works
// (here, while it waits for the "yes"), so that a password would be asked in that terminal, and
// the agent ends with it.
TEST_F(ConsoleAsTheUser, RunsPolkitsTextAgentForItselfInATerminal) {
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0) << std::strerror(errno);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const std::string terminalPath = ptsname(terminal);
    const TestUser& user = stack_->GrantedUser();
    const std::string uid = "--reuid=" + std::to_string(user.uid);
    const std::string gid = "--regid=" + std::to_string(user.gid);
    const pid_t program = fork();
    if (program == 0) {
        const int own = setsid() < 0 ? -1 : open(terminalPath.c_str(), O_RDWR);
        if (own < 0 || dup2(own, 0) < 0 || dup2(own, 1) < 0 || dup2(own, 2) < 0) {
            _exit(127);
        }
        execl(SETPRIV, SETPRIV, uid.c_str(), gid.c_str(), "--init-groups", DELIVERED_INSTALLER,
              static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(program, 0);
    std::string shown;
    const bool asked = ShowsWithin(terminal, "Type \"yes\"", shown);
    const pid_t agent = AgentFor(program);
    EXPECT_TRUE(asked) << shown;
    EXPECT_NE(agent, 0) << "no pkttyagent for the program";
    EXPECT_EQ(write(terminal, "no\n", 3), 3);
    ShowsWithin(terminal, "nothing was written", shown);
    int status = 0;
    ASSERT_EQ(waitpid(program, &status, 0), program);
    close(terminal);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << shown;
    EXPECT_EQ(AgentFor(program), 0) << "the agent outlived the program";
    EXPECT_TRUE(fixtures::ReadFile(player_.Image()) == player_.Original());
}

// What the screen reader read of the bar: its name at each change, and the values.
struct BarReadings {
    std::vector<std::string> names;
    std::vector<int> values;
};

BarReadings BarIn(const std::string& readings) {
    BarReadings bar;
    std::istringstream lines(readings);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("bar: ")) {
            const auto space = line.rfind(' ');
            bar.names.push_back(line.substr(5, space - 5));
            bar.values.push_back(std::stoi(line.substr(space + 1)));
        }
    }
    return bar;
}

// The window started as the user, as its desktop entry starts it (no pkexec), finds the player
// through udisks2 and installs what the console installs as root; a screen reader, reading the
// window through the desktop's accessibility bus (AT-SPI) on a display and a session of the
// user's own, hears the prompt, finds Next enabled, follows the bar by its name from its start to
// full without a step back, full only at the end, and hears how the install ended.
TEST_F(ConsoleAsTheUser, TheWindowInstallsThroughUdisksAndAScreenReaderFollowsIt) {
    const TestUser& user = stack_->GrantedUser();
    fixtures::TestDirectory home;
    ASSERT_EQ(chown(home.Path().c_str(), user.uid, user.gid), 0);
    const Outcome read =
        RunInstaller("", "", DELIVERED_WINDOW, "export HOME=" + Quoted(home.Path()) + "; ",
                     Quoted(SETPRIV) + " --reuid=" + std::to_string(user.uid) + " --regid=" +
                         std::to_string(user.gid) + " --init-groups " + Quoted(DBUS_RUN_SESSION) +
                         " -- " + Quoted(SYSTEM_PYTHON) + " " + Quoted(SCREEN_READER));
    ASSERT_EQ(read.status, 0) << read.output;
    EXPECT_TRUE(Contains(read.output, "prompt: Click \"Next\" to start intallation\n"))
        << read.output;
    EXPECT_TRUE(Contains(read.output, "next: enabled\n")) << read.output;
    EXPECT_TRUE(Contains(read.output, "end: The installation completed successfully\n"))
        << read.output;
    EXPECT_TRUE(Contains(read.output, "exit: 0\n")) << read.output;

    const BarReadings bar = BarIn(read.output);
    ASSERT_GE(bar.values.size(), 2u) << read.output;
    for (const std::string& name : bar.names) {
        EXPECT_EQ(name, "Installation progress");
    }
    EXPECT_TRUE(std::is_sorted(bar.values.begin(), bar.values.end())) << read.output;
    EXPECT_EQ(bar.values.back(), 100);
    EXPECT_EQ(std::count(bar.values.begin(), bar.values.end(), 100), 1) << read.output;

    const Outcome rootInstalled = AsRootOnACopy("--yes");
    ASSERT_EQ(rootInstalled.status, 0) << rootInstalled.output;
    EXPECT_TRUE(fixtures::ReadFile(player_.Image()) ==
                fixtures::ReadFile(rootDrives_.File("drive0.img")))
        << "the window's install differs from root's:\n"
        << read.output;
}

} // namespace
} // namespace sorvex
