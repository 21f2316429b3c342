// The kernel's partitions from sysfs, whose "start" and "size" are in 512-byte sectors whatever
// the disk's own sector size.
#include "platform/linux/partition_changes.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace sorvex::platform {

namespace {

// Gives -1 when the file can't be opened or doesn't begin with a number. The stream is tested
// because a failed parse stores 0 in number.
std::int64_t NumberIn(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::int64_t number = -1;
    in >> number;
    return in ? number : -1;
}

// The pointer leads into list, so it holds only while that vector lives unchanged.
const TablePartition* Numbered(const std::vector<TablePartition>& list, int number) {
    const auto found = std::find_if(
        list.begin(), list.end(), [number](const TablePartition& p) { return p.Number == number; });
    return found == list.end() ? nullptr : &*found;
}

} // namespace

std::vector<TablePartition> KernelPartitionsIn(const std::string& diskDirectory) {
    std::vector<TablePartition> partitions;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(diskDirectory, error)) {
        // Entries without a "partition" file give -1 here and are skipped. A directory that can't
        // be opened yields an empty list, not an exception.
        const std::int64_t number = NumberIn(entry.path() / "partition");
        if (number < 0) {
            continue;
        }
        partitions.push_back({static_cast<int>(number), NumberIn(entry.path() / "start"),
                              NumberIn(entry.path() / "size")});
    }
    // Directory order is unspecified, and SamePartitions compares position by position.
    std::sort(partitions.begin(), partitions.end(),
              [](const TablePartition& a, const TablePartition& b) { return a.Number < b.Number; });
    return partitions;
}

// Both lists must be in the same order; lists of different lengths are unequal.
bool SamePartitions(const std::vector<TablePartition>& a, const std::vector<TablePartition>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const TablePartition& x, const TablePartition& y) {
                          return x.Number == y.Number && x.FirstSector == y.FirstSector &&
                                 x.Sectors == y.Sectors;
                      });
}

// Space is freed before it is taken. Say the kernel has partition 1 at 2048 with 1000 sectors and
// 2 at 3048, and the table wants 1 with 500 sectors and 2 at 2548: 2 is removed, 1 shrunk, then 2
// added. Added before the shrink, 2 would overlap 1.
std::vector<PartitionChange> ChangesToTable(const std::vector<TablePartition>& kernel,
                                            const std::vector<TablePartition>& table) {
    std::vector<PartitionChange> removals, shrinks, growths, additions;
    for (const TablePartition& now : kernel) {
        const TablePartition* wanted = Numbered(table, now.Number);
        // A resize keeps the start, so a moved partition is removed here and added again by the
        // matching test in the second loop.
        if (wanted == nullptr || wanted->FirstSector != now.FirstSector) {
            removals.push_back({PartitionChangeKind::Remove, now});
        } else if (wanted->Sectors < now.Sectors) {
            shrinks.push_back({PartitionChangeKind::Resize, *wanted});
        } else if (wanted->Sectors > now.Sectors) {
            growths.push_back({PartitionChangeKind::Resize, *wanted});
        }
    }
    for (const TablePartition& wanted : table) {
        const TablePartition* now = Numbered(kernel, wanted.Number);
        if (now == nullptr || now->FirstSector != wanted.FirstSector) {
            additions.push_back({PartitionChangeKind::Add, wanted});
        }
    }
    std::vector<PartitionChange> changes = std::move(removals);
    // Shrinks precede growths because a growing partition may need sectors that a shrinking
    // neighbour gives up.
    for (auto* part : {&shrinks, &growths, &additions}) {
        changes.insert(changes.end(), part->begin(), part->end());
    }
    return changes;
}

} // namespace sorvex::platform
