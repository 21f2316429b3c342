// What the kernel is told after a new table, against made-up lists of its partitions; and what a
// made-up sysfs tree says it lists. The real telling, on a loop device, is in the console test.
#include "platform/linux/partition_changes.h"
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/test_directory.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace sorvex::platform {
namespace {

using Kind = PartitionChangeKind;

// Checks two halves of telling the kernel about a new partition table: working out the changes
// between two lists of partitions, and reading the current list from a sysfs directory. The first
// takes plain lists and turns the result into one line of text, so a wrong kind, number, position
// or order shows up as a readable difference. The second writes small files shaped like sysfs into
// a test directory and compares what is read back. No real disk or kernel call is needed for
// either.
std::string Described(const std::vector<PartitionChange>& changes) {
    std::string text;
    for (const PartitionChange& change : changes) {
        const char* kind = change.Kind == Kind::Remove   ? "remove"
                           : change.Kind == Kind::Resize ? "resize"
                                                         : "add";
        text += std::string(text.empty() ? "" : ", ") + kind + " " +
                std::to_string(change.Partition.Number) + " " +
                std::to_string(change.Partition.FirstSector) + "+" +
                std::to_string(change.Partition.Sectors);
    }
    return text;
}

TEST(ChangesToTable, ChangesOnlyWhatChangedInAnOrderTheKernelAccepts) {
    // Each entry is number, first sector, count of sectors. Partition 1 ends at 63 + 80262 =
    // 80325, exactly where partition 2 starts.
    const std::vector<TablePartition> player{{1, 63, 80262}, {2, 80325, 116283}};
    // Partition 1 now ends at 63 + 16002 = 16065, and partition 3 fills the gap up to 16065 +
    // 64260 = 80325. Adding 3 before 1 has shrunk would overlap it, hence the order expected
    // below.
    const std::vector<TablePartition> installed{
        {1, 63, 16002}, {2, 80325, 116283}, {3, 16065, 64260}};
    struct Case {
        const char* name;
        std::vector<TablePartition> kernel;
        std::vector<TablePartition> table;
        const char* changes;
    };
    // Together the cases fix the order: removals first, then shrinking, then growing, then adding.
    // A changed start cannot be a resize, so it becomes a removal and an addition under the same
    // number.
    const Case cases[] = {
        {"a first install: the firmware shrinks before Linux is added behind it", player, installed,
         "resize 1 63+16002, add 3 16065+64260"},
        {"a reinstall", installed, installed, ""},
        {"a partition that moves is removed and added",
         {{1, 63, 100}, {2, 200, 50}},
         {{1, 63, 100}, {2, 300, 50}},
         "remove 2 200+50, add 2 300+50"},
        {"one the table no longer has, and growth after shrinking",
         {{1, 63, 100}, {2, 163, 100}, {5, 400, 10}},
         {{1, 63, 50}, {2, 163, 200}},
         "remove 5 400+10, resize 1 63+50, resize 2 163+200"},
        {"a disk the kernel saw no table on",
         {},
         installed,
         "add 1 63+16002, add 2 80325+116283, add 3 16065+64260"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Described(ChangesToTable(c.kernel, c.table)), c.changes) << c.name;
    }
}

TEST(KernelPartitionsIn, ReadsNumberStartAndSizeOfEachPartitionInNumberOrder) {
    fixtures::TestDirectory sys;
    const auto write = [&](const std::string& path, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(sys.File(path)).parent_path());
        fixtures::WriteFile(sys.File(path), fixtures::Bytes(text.begin(), text.end()));
    };
    // The disk's own directory has a size but no partition file, and must not be taken for a
    // partition.
    write("loop3/size", "196608\n");
    // Partition 3 is written before 1 and number 2 is left out, so the order must come from the
    // numbers and gaps must be kept.
    write("loop3/loop3p3/partition", "3\n");
    write("loop3/loop3p3/start", "16065\n");
    write("loop3/loop3p3/size", "64260\n");
    write("loop3/loop3p1/partition", "1\n");
    write("loop3/loop3p1/start", "63\n");
    write("loop3/loop3p1/size", "16002\n");
    const std::vector<TablePartition> expected{{1, 63, 16002}, {3, 16065, 64260}};
    EXPECT_TRUE(SamePartitions(KernelPartitionsIn(sys.File("loop3")), expected));
    // A list that is merely the beginning of the other does not count as the same.
    EXPECT_FALSE(SamePartitions(KernelPartitionsIn(sys.File("loop3")), {{1, 63, 16002}}));
    // A disk without a directory gives an empty list, not an exception.
    EXPECT_TRUE(KernelPartitionsIn(sys.File("absent")).empty());
}

} // namespace
} // namespace sorvex::platform
