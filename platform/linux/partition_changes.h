// What the kernel must be told, partition by partition, to list a new table: the way util-linux
// tells it after a partitioning tool's write, read apart from the telling so that it can be
// checked against made-up lists.
#pragma once

#include "platform/partition_notice.h"

#include <string>
#include <vector>

namespace sorvex::platform {

enum class PartitionChangeKind { Remove, Resize, Add };

struct PartitionChange {
    PartitionChangeKind Kind;
    TablePartition Partition; // as it is to be (for Remove, as the kernel has it)
};

// The same partitions, each at the same place with the same length, whatever their types.
bool SamePartitions(const std::vector<TablePartition>& a, const std::vector<TablePartition>& b);

// The partitions the kernel lists for the disk whose sysfs directory is given
// (/sys/dev/block/MAJOR:MINOR), in number order, in 512-byte sectors; none when it cannot be read.
std::vector<TablePartition> KernelPartitionsIn(const std::string& diskDirectory);

// The changes, in an order the kernel accepts (it refuses a partition over another): removals,
// then shrinking, then growing, then additions. A partition that moves is removed and added; one
// that keeps its start and changes its length is resized; one that stays is left alone.
std::vector<PartitionChange> ChangesToTable(const std::vector<TablePartition>& kernel,
                                            const std::vector<TablePartition>& table);

} // namespace sorvex::platform
