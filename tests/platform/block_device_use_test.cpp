// Reading a disk's partitions, their holders and their mounts from Linux's sysfs and mount table,
// against a made-up sysfs tree and mount table.
#include "platform/linux/block_device_use.h"
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/test_directory.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <tuple>

namespace sorvex::platform {
namespace {

// Makes the missing parents first, so a test can write a deep attribute file without building its
// directories.
void WriteText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    fixtures::WriteFile(path, fixtures::Bytes(text.begin(), text.end()));
}

// The shape of /sys/dev/block/8:16: the disk's own attributes and directories beside one
// directory per partition, which alone has a "partition" file.
TEST(PartitionsIn, ListsOnlyPartitionsInNumberOrderWithTheirDevicesAndHolders) {
    fixtures::TestDirectory sys;
    const std::string disk = sys.File("sdb");
    WriteText(disk + "/dev", "8:16\n");
    WriteText(disk + "/queue/logical_block_size", "512\n");
    std::filesystem::create_directories(disk + "/holders");
    std::filesystem::create_directories(disk + "/power");
    // Made out of order on purpose: sorting by name would put sdb10 before sdb2, while the
    // expected list follows the numbers 1, 2, 10.
    for (const auto& [name, number, device] :
         {std::tuple{"sdb10", "10", "8:26"}, std::tuple{"sdb2", "2", "8:18"},
          std::tuple{"sdb1", "1", "8:17"}}) {
        WriteText(disk + "/" + name + "/partition", std::string(number) + "\n");
        WriteText(disk + "/" + name + "/dev", std::string(device) + "\n");
        std::filesystem::create_directories(disk + "/" + name + "/holders");
    }
    // One entry in the holders directory is enough to count as held. The disk's own holders
    // directory stays empty, so HasHolders(disk) below also shows that a partition's holder isn't
    // counted for the disk.
    WriteText(disk + "/sdb2/holders/dm-0", "");

    EXPECT_EQ(PartitionsIn(disk),
              (std::vector<BlockPartition>{
                  {"sdb1", "8:17", false}, {"sdb2", "8:18", true}, {"sdb10", "8:26", false}}));
    EXPECT_FALSE(HasHolders(disk));
    EXPECT_TRUE(HasHolders(disk + "/sdb2"));
    // A directory that doesn't exist reads as no partitions and no holders, not as an error.
    EXPECT_TRUE(PartitionsIn(sys.File("absent")).empty());
    EXPECT_FALSE(HasHolders(sys.File("absent")));
}

TEST(MountPointIn, FindsTheDevicesFirstMountWithItsEscapesUndone) {
    // The third field is the device, the fourth the root within its file system and the fifth the
    // mount point. Some rows are near misses: 8:2 occurs only as the start of 8:26 and in the root
    // "/8:2", and 18:1 ends in 8:1. Escapes are a backslash and three octal digits: \040 is a
    // blank, \134 a backslash, \011 a tab. The cut-off \04 has to stay as it is.
    const std::string table =
        "21 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "22 21 0:5 / /dev rw,nosuid shared:2 - devtmpfs udev rw\n"
        "30 21 8:18 / /media/user/My\\040Player rw,nosuid shared:9 - vfat /dev/sdb2 rw\n"
        "31 21 8:18 / /second rw shared:9 - vfat /dev/sdb2 rw\n"
        "32 21 8:26 /8:2 /back\\134slash\\011tab rw - ext4 /dev/sdb10 rw\n"
        "33 21 18:1 / /other rw - ext4 /dev/sdq1 rw\n"
        "34 21 8:3 / /trailing\\04 rw - ext4 /dev/sda3 rw\n";
    struct Case {
        const char* device;
        std::optional<std::string> mountPoint;
    };
    // 8:18 is mounted twice and gives its first row; a device that has no row of its own gives
    // nullopt.
    for (const Case& c :
         {Case{"8:1", "/"}, Case{"8:18", "/media/user/My Player"},
          Case{"8:26", "/back\\slash\ttab"}, Case{"8:3", "/trailing\\04"},
          Case{"8:2", std::nullopt}, Case{"8:17", std::nullopt}, Case{"1:1", std::nullopt}}) {
        EXPECT_EQ(MountPointIn(table, c.device), c.mountPoint) << c.device;
    }
    EXPECT_EQ(MountPointIn("", "8:1"), std::nullopt);
    // Every mount of a device has to go before the disk is free.
    EXPECT_EQ(MountPointsIn(table, "8:18"),
              (std::vector<std::string>{"/media/user/My Player", "/second"}));
    EXPECT_TRUE(MountPointsIn(table, "8:2").empty());
}

// Sysfs can't have a slash in a name and writes "!" instead, so "cciss!c0d0p1" is a device in a
// subdirectory of /dev.
TEST(DevicePathOf, IsTheNameUnderDevWithSysfsSlashesPutBack) {
    EXPECT_EQ(DevicePathOf("sdb2"), "/dev/sdb2");
    EXPECT_EQ(DevicePathOf("cciss!c0d0p1"), "/dev/cciss/c0d0p1");
}

} // namespace
} // namespace sorvex::platform
