// Which of Linux's block devices count as physical drives, and in which order.
#include "platform/linux/whole_disks.h"

#include <gtest/gtest.h>

namespace sorvex::platform {
namespace {

TEST(WholeDisks, LeavesOutVirtualAndOpticalDevicesAndSortsByName) {
    const std::vector<std::string> names{"sdb",   "loop0", "sda",    "nvme0n1", "dm-0",
                                         "md127", "sr0",   "ram0",   "zram0",   "nbd3",
                                         "fd0",   "vda",   "mmcblk0"};
    EXPECT_EQ(WholeDisks(names),
              (std::vector<std::string>{"mmcblk0", "nvme0n1", "sda", "sdb", "vda"}));
}

} // namespace
} // namespace sorvex::platform
