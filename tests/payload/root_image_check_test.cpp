// The check of a root image that the user brings, on images made by the tools that make them:
// mke2fs (with debugfs setting the features mke2fs will not), mkfs.fat and sfdisk. Each image is
// judged as a streamed one is: from its first RootImageHeadSize bytes and its length, and again
// from its first 64 KiB.
#include "disk/disk_map.h"
#include "payload/chosen/root_image_check.h"
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/test_directory.h"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace sorvex {
namespace {

constexpr std::int64_t MiB = 1024 * 1024;
constexpr std::int64_t StreamedHeadSize = 64 * 1024;

// A mke2fs command line as a user types it ("mke2fs -t ext3 ..."), run on the file with the
// mke2fs the build found; blocks, where given, is the file system's size in its blocks, which
// mke2fs makes 1 KiB at these sizes.
void RunMke2fs(std::string_view command, const std::string& file, const std::string& blocks = "") {
    const std::string_view program = "mke2fs ";
    ASSERT_TRUE(command.starts_with(program)) << command;
    command.remove_prefix(program.size());
    ASSERT_EQ(fixtures::Run(fixtures::Quoted(MKE2FS) + " -q -F " + std::string(command) + " " +
                            fixtures::Quoted(file) + " " + blocks + " >/dev/null 2>&1"),
              0)
        << command;
}

// A file of the given size made into a file system by a mke2fs command line.
std::function<void(const std::string&)> Made(std::string command, std::int64_t size,
                                             std::string blocks = "") {
    return [=](const std::string& file) {
        fixtures::MakeSparseFile(file, size);
        RunMke2fs(command, file, blocks);
    };
}

std::function<void(const std::string&)> MadeFat(std::string options, std::int64_t size) {
    return [=](const std::string& file) {
        fixtures::MakeSparseFile(file, size);
        ASSERT_EQ(fixtures::Run(fixtures::Quoted(MKFS_FAT) + " " + options + " " +
                                fixtures::Quoted(file) + " >/dev/null 2>&1"),
                  0);
    };
}

// A disk image: a partition table in sector 0 and an ext3 in its one partition, bootable, at 1 MiB.
void MakeWholeDisk(const std::string& file) {
    fixtures::MakeSparseFile(file, 4 * MiB);
    ASSERT_EQ(fixtures::Run("echo 'start=2048, type=83, bootable' | " + fixtures::Quoted(SFDISK) +
                            " -q " + fixtures::Quoted(file) + " >/dev/null"),
              0);
    RunMke2fs("mke2fs -t ext3 -I 128 -E offset=1048576", file, "3072");
}

void MakeCutImage(const std::string& file) {
    Made(std::string(RootImageMakeCommand), 4 * MiB)(file);
    fixtures::WriteFile(file, fixtures::ReadBytes(file, 0, 3 * MiB));
}

void MakeRandomBytes(const std::string& file) {
    fixtures::WriteFile(file, fixtures::PatternBytes(4 * MiB, 1));
}

// A first sector of an unknown kind: random bytes before its boot signature.
void MakeUnknownBootSector(const std::string& file) {
    MakeRandomBytes(file);
    fixtures::WriteBytes(file, 510, {0x55, 0xAA});
}

void MakeEmptyFile(const std::string& file) {
    fixtures::WriteFile(file, {});
}

RootImageVerdict Judge(const std::string& file, std::int64_t headSize) {
    return CheckRootImage(fixtures::ReadBytes(file, 0, headSize), fixtures::SizeOf(file));
}

void ExpectVerdict(const RootImageVerdict& verdict, const RootImageVerdict& expected) {
    EXPECT_EQ(verdict.Problem, expected.Problem);
    EXPECT_EQ(verdict.FileSystemSize, expected.FileSystemSize);
    EXPECT_EQ(verdict.Feature, expected.Feature);
    EXPECT_EQ(verdict.InodeSize, expected.InodeSize);
    EXPECT_EQ(verdict.BlockSize, expected.BlockSize);
}

struct ImageCase {
    const char* what;
    std::function<void(const std::string&)> make;
    RootImageVerdict expected;
};

TEST(CheckRootImage, JudgesImagesMadeByTheirOwnTools) {
    using enum RootImageProblem;
    const std::string advised(RootImageMakeCommand);
    const std::vector<ImageCase> cases = {
        {"the advised command, small", Made(advised, 4 * MiB), {.FileSystemSize = 4 * MiB}},
        {"the advised command, the partition's size",
         Made(advised, LinuxPartitionSize, std::to_string(LinuxPartitionSize / 1024)),
         {.FileSystemSize = LinuxPartitionSize}},
        {"ext2", Made("mke2fs -t ext2 -I 128", 4 * MiB), {.FileSystemSize = 4 * MiB}},
        {"a file system shorter than its image",
         Made(advised, 4 * MiB, "2048"),
         {.FileSystemSize = 2 * MiB}},
        {"ext4", Made("mke2fs -t ext4", 4 * MiB), {UnsupportedFeature, 4 * MiB, "extent"}},
        {"ext3 with huge_file",
         Made("mke2fs -t ext3 -I 128 -O huge_file", 4 * MiB),
         {UnsupportedFeature, 4 * MiB, "huge_file"}},
        {"ext3 with metadata_csum",
         Made("mke2fs -t ext3 -I 128 -O metadata_csum", 4 * MiB),
         {UnsupportedFeature, 4 * MiB, "metadata_csum"}},
        {"ext3 with 256-byte inodes",
         Made("mke2fs -t ext3 -I 256", 4 * MiB),
         {.Problem = InodesTooLarge, .FileSystemSize = 4 * MiB, .InodeSize = 256}},
        {"one block more than the partition",
         Made(advised, LinuxPartitionSize + 1024, std::to_string(LinuxPartitionSize / 1024 + 1)),
         {LargerThanPartition, LinuxPartitionSize + 1024}},
        {"an image cut short of its file system", MakeCutImage, {Truncated, 4 * MiB}},
        {"an empty file", MakeEmptyFile, {Empty}},
        {"FAT12", MadeFat("-F 12", 2 * MiB), {FatFileSystem}},
        {"FAT16", MadeFat("-F 16", 16 * MiB), {FatFileSystem}},
        {"FAT32", MadeFat("-F 32", 40 * MiB), {FatFileSystem}},
        {"FAT with a partition table in its boot sector",
         MadeFat("-F 12 --mbr=y", 2 * MiB),
         {FatFileSystem}},
        {"a whole disk with an ext3 partition", MakeWholeDisk, {WholeDisk}},
        {"random bytes", MakeRandomBytes, {NotExt}},
        {"an unknown boot sector", MakeUnknownBootSector, {NotExt}},
    };
    const fixtures::TestDirectory directory;
    for (const ImageCase& image : cases) {
        SCOPED_TRACE(image.what);
        const std::string file = directory.File("image");
        image.make(file);
        if (testing::Test::HasFatalFailure()) {
            return;
        }
        ExpectVerdict(Judge(file, RootImageHeadSize), image.expected);
        ExpectVerdict(Judge(file, StreamedHeadSize), image.expected);
    }
}

struct EditCase {
    const char* mke2fs;                // the command line that makes the image, of 2 MiB
    std::vector<std::string> requests; // what debugfs then changes, one request at a time
    RootImageVerdict expected;
};

void ExpectEditedVerdicts(const std::vector<EditCase>& cases) {
    const fixtures::TestDirectory directory;
    for (const EditCase& image : cases) {
        const std::string file = directory.File("image");
        Made(image.mke2fs, 2 * MiB)(file);
        for (const std::string& request : image.requests) {
            SCOPED_TRACE(std::string(image.mke2fs) + ", then " + request);
            // debugfs ends with 0 whatever its request did, and says on standard error, below its
            // banner, when one failed.
            ASSERT_EQ(fixtures::Run("! " + fixtures::Quoted(DEBUGFS) + " -w -R " +
                                    fixtures::Quoted(request) + " " + fixtures::Quoted(file) +
                                    " 2>&1 >/dev/null | grep -v '^debugfs [0-9.]* ('"),
                      0);
        }
        SCOPED_TRACE(std::string(image.mke2fs) + ", then " + image.requests.back());
        ExpectVerdict(Judge(file, RootImageHeadSize), image.expected);
    }
}

const char* const Ext3 = "mke2fs -t ext3 -I 128";
const char* const Ext2 = "mke2fs -t ext2 -I 128";

// Every feature outside what the player's ext2 and ext3 drivers know, set by its e2fsprogs name,
// comes back under that name; a journal to replay is taken only with the journal to replay it.
TEST(CheckRootImage, NamesEachFeatureThePlayersKernelCannotMount) {
    using enum RootImageProblem;
    std::vector<EditCase> cases = {
        {Ext3, {"feature needs_recovery"}, {.FileSystemSize = 2 * MiB}},
        {Ext2, {"feature needs_recovery"}, {UnsupportedFeature, 2 * MiB, "needs_recovery"}},
    };
    for (const char* refused : {"compression", "journal_dev",    "meta_bg",    "FEATURE_I5",
                                "extent",      "64bit",          "mmp",        "flex_bg",
                                "ea_inode",    "FEATURE_I11",    "dirdata",    "metadata_csum_seed",
                                "large_dir",   "inline_data",    "encrypt",    "casefold",
                                "huge_file",   "uninit_bg",      "dir_nlink",  "extra_isize",
                                "FEATURE_R7",  "quota",          "bigalloc",   "metadata_csum",
                                "replica",     "read-only",      "project",    "shared_blocks",
                                "verity",      "orphan_present", "FEATURE_R17"}) {
        cases.push_back(
            {Ext3, {std::string("feature ") + refused}, {UnsupportedFeature, 2 * MiB, refused}});
    }
    ExpectEditedVerdicts(cases);
}

// Sizes and revisions that no file system has are refused, up to the largest block size there is,
// and blocks larger than the player's memory page are refused as what its kernel cannot mount;
// the size counts the block count's high word where 64bit says so, and revision 0's inodes are
// 128 bytes whatever its superblock holds there.
TEST(CheckRootImage, ReadsTheSuperblockAsTheKernelDoes) {
    using enum RootImageProblem;
    constexpr std::int64_t LargestBlockSize = 64 * 1024;
    ExpectEditedVerdicts({
        {Ext3, {"ssv log_block_size 7"}, {DamagedSuperblock}},
        {Ext3,
         {"ssv log_block_size 6"},
         {.Problem = BlocksTooLarge,
          .FileSystemSize = 2048 * LargestBlockSize,
          .BlockSize = LargestBlockSize}},
        {Ext3,
         {"ssv log_block_size 3"},
         {.Problem = BlocksTooLarge, .FileSystemSize = 2048 * 8192, .BlockSize = 8192}},
        {Ext3, {"ssv log_block_size 2"}, {Truncated, 2048 * 4096}},
        {Ext3, {"ssv blocks_count 0"}, {DamagedSuperblock}},
        {Ext3, {"ssv rev_level 2"}, {DamagedSuperblock}},
        {Ext3, {"ssv inode_size 64"}, {DamagedSuperblock}},
        {"mke2fs -t ext2 -r 0", {"ssv inode_size 256"}, {.FileSystemSize = 2 * MiB}},
        {Ext3,
         {"ssv blocks_count_hi 1", "feature 64bit"},
         {UnsupportedFeature, ((std::int64_t{1} << 32) + 2048) * 1024, "64bit"}},
        {Ext3, {"ssv blocks_count_hi 0xffffffff", "feature 64bit"}, {DamagedSuperblock}},
    });
}

} // namespace
} // namespace sorvex
