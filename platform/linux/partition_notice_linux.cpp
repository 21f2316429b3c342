// The new table told to Linux through BLKPG on the held disk, one partition at a time. Rereading
// the whole table (BLKRRPART) is refused while any partition is open and drops every partition
// on kernels without the table's parser; BLKPG changes only what changed and leaves the rest,
// mounted or not, as it is. BLKPG is root's; a program that runs as the user has udisks2 have the
// kernel read the table again instead (Block.Rescan). The kernel rereads a table only with no other
// exclusive opener of the disk, so the hold is given up first (its writes flushed) and the disk
// opened again through udisks2, shared, for the eject that follows.
#include "platform/linux/disk_channel.h"
#include "platform/linux/partition_changes.h"
#include "platform/linux/udisks.h"
#include "platform/linux/udisks_open.h"
#include "platform/partition_notice.h"

#include <linux/blkpg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace sorvex::platform {

namespace {

constexpr long long SectorBytes = 512;

bool Tell(int descriptor, const PartitionChange& change) {
    blkpg_partition partition{};
    partition.pno = change.Partition.Number;
    partition.start = change.Partition.FirstSector * SectorBytes;
    partition.length = change.Partition.Sectors * SectorBytes;
    blkpg_ioctl_arg argument{};
    switch (change.Kind) {
    case PartitionChangeKind::Remove:
        argument.op = BLKPG_DEL_PARTITION;
        break;
    case PartitionChangeKind::Resize:
        argument.op = BLKPG_RESIZE_PARTITION;
        break;
    case PartitionChangeKind::Add:
        argument.op = BLKPG_ADD_PARTITION;
        break;
    }
    argument.datalen = sizeof partition;
    argument.data = &partition;
    return ioctl(descriptor, BLKPG, &argument) == 0;
}

} // namespace

TableNotice ShowNewPartitions(File& held, const std::vector<TablePartition>& table) {
    const int descriptor = static_cast<int>(held.NativeHandle());
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISBLK(status.st_mode)) {
        return TableNotice::NotADevice;
    }
    const std::string disk = "/sys/dev/block/" + std::to_string(major(status.st_rdev)) + ":" +
                             std::to_string(minor(status.st_rdev));
    // A change the kernel refuses is not the end: what it lists afterwards decides.
    if (DisksThroughUdisks()) {
        const std::string name = BlockDeviceName(status.st_rdev);
        held.Flush();
        held = File();
        UdisksRescan(name);
        held = std::move(UdisksOpenDevice(name, UdisksAccess::Read).Device);
    } else {
        for (const PartitionChange& change : ChangesToTable(KernelPartitionsIn(disk), table)) {
            Tell(descriptor, change);
        }
    }
    return SamePartitions(KernelPartitionsIn(disk), table) ? TableNotice::Seen
                                                           : TableNotice::NotSeen;
}

} // namespace sorvex::platform
