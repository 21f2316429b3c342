// Whether a drive is in use on Linux: disk images under the advisory locks that other programs
// take, and real block devices (a loop device with two partitions) held open, locked or mounted,
// as root and as a user without rights to the drive sees them.
#include "platform/drive_use.h"
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/loop_disk.h"
#include "tests/fixtures/test_directory.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

namespace sorvex::platform {
namespace {

using fixtures::TestDirectory;

// A descriptor of the test's own, standing for another program's open of a drive.
class Holder {
  public:
    explicit Holder(int descriptor) : descriptor_(descriptor) {}
    Holder(Holder&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
    Holder& operator=(Holder&&) = delete;
    ~Holder() {
        if (descriptor_ >= 0) {
            close(descriptor_);
        }
    }
    int Descriptor() const { return descriptor_; }

  private:
    int descriptor_;
};

Holder OpenedExclusively(const std::string& path) {
    return Holder(open(path.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC));
}

// flock locks belong to the open file description, so this process's second open meets the lock
// of its first as it would another process's.
Holder Locked(const std::string& path, int lock) {
    Holder holder(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (holder.Descriptor() >= 0 && flock(holder.Descriptor(), lock | LOCK_NB) != 0) {
        return Holder(-1);
    }
    return holder;
}

// DriveInUse as a user without rights to the drive sees it: asked in a child process that gives
// root up for nobody, its answer sent back through a pipe as "InUse\0What\0MountPoint".
std::optional<DriveUse> AsNobody(const std::string& path) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        constexpr uid_t Nobody = 65534;
        if (setgroups(0, nullptr) != 0 || setresgid(Nobody, Nobody, Nobody) != 0 ||
            setresuid(Nobody, Nobody, Nobody) != 0) {
            _exit(1);
        }
        const DriveUse use = DriveInUse(path);
        const std::string answer =
            std::string(use.InUse ? "1" : "0") + '\0' + use.What + '\0' + use.MountPoint;
        _exit(write(ends[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size())
                  ? 0
                  : 1);
    }
    close(ends[1]);
    std::string answer;
    char buffer[256];
    for (ssize_t count; (count = read(ends[0], buffer, sizeof buffer)) > 0;) {
        answer.append(buffer, static_cast<std::size_t>(count));
    }
    close(ends[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    const std::size_t first = answer.find('\0');
    const std::size_t second = answer.find('\0', first + 1);
    if (first == std::string::npos || second == std::string::npos) {
        return std::nullopt;
    }
    return DriveUse{answer.substr(0, first) == "1", answer.substr(first + 1, second - first - 1),
                    answer.substr(second + 1)};
}

// Another installer or a partitioning tool takes LOCK_EX; udev and others that only read take
// LOCK_SH, which leaves the drive free.
TEST(DriveInUse, AnImageIsInUseOnlyWhileAnotherHoldsItsLockExclusively) {
    TestDirectory directory;
    const std::string image = directory.File("drive0.img");
    fixtures::MakeSparseFile(image, 65536);
    for (const auto& [lock, inUse] : {std::pair{LOCK_EX, true}, std::pair{LOCK_SH, false}}) {
        SCOPED_TRACE(lock == LOCK_EX ? "LOCK_EX" : "LOCK_SH");
        const Holder holder = Locked(image, lock);
        ASSERT_GE(holder.Descriptor(), 0);
        const DriveUse use = DriveInUse(image);
        EXPECT_EQ(use.InUse, inUse);
        EXPECT_EQ(use.What, inUse ? image : "");
        EXPECT_EQ(use.MountPoint, "");
    }
    EXPECT_FALSE(DriveInUse(image).InUse);
}

class DriveInUseOnALoopDevice : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        constexpr std::int64_t MiB = 1 << 20;
        const std::string image = directory_.File("disk.img");
        fixtures::MakeSparseFile(image, 16 * MiB);
        disk_ =
            fixtures::LoopDisk::Attach(image, {{1, 1 * MiB, 7 * MiB}, {2, 8 * MiB, 8 * MiB}}, why);
        if (!disk_) {
            GTEST_SKIP() << why;
        }
    }

    TestDirectory directory_;
    std::unique_ptr<fixtures::LoopDisk> disk_;
};

TEST_F(DriveInUseOnALoopDevice, TellsWhichPartitionOrTheWholeDiskIsHeld) {
    const fixtures::LoopDisk& disk = *disk_;
    struct Case {
        const char* name;
        std::function<std::vector<Holder>()> hold;
        std::string what; // empty: not in use
    };
    const std::vector<Case> cases{
        {"nothing held", [] { return std::vector<Holder>{}; }, ""},
        {"partition 1 opened exclusively",
         [&] {
             std::vector<Holder> held;
             held.push_back(OpenedExclusively(disk.Partition(1)));
             return held;
         },
         disk.Partition(1)},
        {"partition 2 opened exclusively",
         [&] {
             std::vector<Holder> held;
             held.push_back(OpenedExclusively(disk.Partition(2)));
             return held;
         },
         disk.Partition(2)},
        {"the whole disk opened exclusively",
         [&] {
             std::vector<Holder> held;
             held.push_back(OpenedExclusively(disk.Path()));
             return held;
         },
         disk.Path()},
        {"the whole disk locked exclusively",
         [&] {
             std::vector<Holder> held;
             held.push_back(Locked(disk.Path(), LOCK_EX));
             return held;
         },
         disk.Path()},
        {"the whole disk under a shared lock",
         [&] {
             std::vector<Holder> held;
             held.push_back(Locked(disk.Path(), LOCK_SH));
             return held;
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Holder> held = c.hold();
        for (const Holder& holder : held) {
            ASSERT_GE(holder.Descriptor(), 0) << std::strerror(errno);
        }
        const DriveUse use = DriveInUse(disk.Path());
        EXPECT_EQ(use.InUse, !c.what.empty());
        EXPECT_EQ(use.What, c.what);
        EXPECT_EQ(use.MountPoint, "");
    }
}

// Telling whether a partition is held takes opening it; without the right to, it is not in use,
// and the installer's own opens report the missing rights.
TEST_F(DriveInUseOnALoopDevice, AHeldPartitionIsNotInUseForWhoMayNotOpenIt) {
    const Holder holder = OpenedExclusively(disk_->Partition(2));
    ASSERT_GE(holder.Descriptor(), 0) << std::strerror(errno);
    ASSERT_TRUE(DriveInUse(disk_->Path()).InUse);
    const std::optional<DriveUse> seen = AsNobody(disk_->Path());
    ASSERT_TRUE(seen) << "the unprivileged child gave no answer";
    EXPECT_FALSE(seen->InUse) << seen->What;
}

// A mounted partition is reported with where it is mounted, before a partition only held open.
TEST_F(DriveInUseOnALoopDevice, ReportsAMountedPartitionWithItsMountPoint) {
    const std::string mkfs = SORVEX_MKFS_EXT4;
    if (mkfs.empty()) {
        GTEST_SKIP() << "no mkfs.ext4 to make a mountable partition";
    }
    const std::string partition = disk_->Partition(2);
    ASSERT_EQ(fixtures::Run(fixtures::Quoted(mkfs) + " -q -F " + fixtures::Quoted(partition) +
                            " >/dev/null 2>&1"),
              0);
    // A blank in the mount point, which the mount table writes as \040.
    const std::string mountPoint = directory_.File("player disk");
    std::filesystem::create_directory(mountPoint);
    if (mount(partition.c_str(), mountPoint.c_str(), "ext4", 0, nullptr) != 0) {
        GTEST_SKIP() << "cannot mount " << partition << ": " << std::strerror(errno);
    }
    const std::unique_ptr<const std::string, void (*)(const std::string*)> unmount(
        &mountPoint, [](const std::string* path) { umount2(path->c_str(), MNT_DETACH); });

    for (const bool partition1Held : {false, true}) {
        SCOPED_TRACE(partition1Held ? "partition 1 held as well" : "only the mount");
        const Holder holder = partition1Held ? OpenedExclusively(disk_->Partition(1)) : Holder(-1);
        const DriveUse use = DriveInUse(disk_->Path());
        EXPECT_TRUE(use.InUse);
        EXPECT_EQ(use.What, partition);
        EXPECT_EQ(use.MountPoint, mountPoint);
    }
    // The mount table is everyone's to read.
    const std::optional<DriveUse> seen = AsNobody(disk_->Path());
    ASSERT_TRUE(seen) << "the unprivileged child gave no answer";
    EXPECT_TRUE(seen->InUse);
    EXPECT_EQ(seen->What, partition);
    EXPECT_EQ(seen->MountPoint, mountPoint);
}

} // namespace
} // namespace sorvex::platform
