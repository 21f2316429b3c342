// Which devices the system lives on, from made-up mount tables and swap lists. The whole check, on
// a loop device the installer runs from, is in the console test.
#include "platform/linux/system_devices.h"

#include <gtest/gtest.h>

namespace sorvex::platform {
namespace {

// Mount points match as whole paths: /usr/local and /boots stay out although /usr and /boot are
// taken, and so does the player under /media.
TEST(SystemMountsIn, TakesTheSystemsMountPointsWithTheirDevicesAndSources) {
    // The optional fields before the lone hyphen vary from none (mount 24) to two (mount 23), so
    // the source can't be found by counting fields from the start of the line.
    const std::string table =
        "21 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "22 21 0:5 / /dev rw,nosuid shared:2 - devtmpfs udev rw\n"
        "23 21 0:31 /@usr /usr rw shared:3 master:1 - btrfs /dev/mapper/root rw\n"
        "24 21 8:2 / /boot rw - ext4 /dev/sda2 rw\n"
        "25 24 8:3 / /boot/efi rw - vfat /dev/sda3 rw\n"
        "30 21 8:18 / /media/user/IPOD rw,nosuid shared:9 - vfat /dev/sdb2 rw\n"
        "31 21 8:19 / /usr/local rw - ext4 /dev/sdb3 rw\n"
        "32 21 8:20 / /boots rw - ext4 /dev/sdb4 rw\n";
    // Btrfs reports an anonymous number such as 0:31, which names no block device; only the source
    // beside it leads to the disk.
    EXPECT_EQ(SystemMountsIn(table), (std::vector<SystemMount>{{"8:1", "/dev/sda1"},
                                                               {"0:31", "/dev/mapper/root"},
                                                               {"8:2", "/dev/sda2"},
                                                               {"8:3", "/dev/sda3"}}));
    EXPECT_TRUE(SystemMountsIn("").empty());
}

TEST(SwapPathsIn, TakesEachAreasPathBelowTheHeading) {
    // The kernel writes a space in a path as the octal escape \040, so /swap\040file must come
    // back as "/swap file".
    EXPECT_EQ(SwapPathsIn("Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n"
                          "/dev/sda5                               partition\t8388604\t\t0\t\t-2\n"
                          "/swap\\040file                            file\t\t1048572\t\t0\t\t-3\n"),
              (std::vector<std::string>{"/dev/sda5", "/swap file"}));
    EXPECT_TRUE(SwapPathsIn("Filename\tType\tSize\tUsed\tPriority\n").empty());
}

} // namespace
} // namespace sorvex::platform
