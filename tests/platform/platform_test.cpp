// The operating-system layer on Linux: drive numbering, how opens fail, exclusivity, write-through
// writes, and the work directory.
#include "platform/aligned_buffer.h"
#include "platform/drives.h"
#include "platform/file.h"
#include "platform/posix/whole_disks.h"
#include "platform/temporary_files.h"
#include "platform/write_fault.h"
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/environment.h"
#include "tests/fixtures/test_directory.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace sorvex::platform {
namespace {

using fixtures::Bytes;
using fixtures::TestDirectory;

TEST(WholeDisks, LeavesOutVirtualAndOpticalDevicesAndSortsByName) {
    const std::vector<std::string> names{"sdb",   "loop0", "sda",    "nvme0n1", "dm-0",
                                         "md127", "sr0",   "ram0",   "zram0",   "nbd3",
                                         "fd0",   "vda",   "mmcblk0"};
    EXPECT_EQ(WholeDisks(names),
              (std::vector<std::string>{"mmcblk0", "nvme0n1", "sda", "sdb", "vda"}));
}

TEST(PhysicalDrivePath, IsAnImageInTheDriveDirectoryWhenOneIsSet) {
    fixtures::ScopedVariable directory("SORVEX_DRIVE_DIR", "/some/where");
    EXPECT_EQ(PhysicalDrivePath(0), "/some/where/drive0.img");
    EXPECT_EQ(PhysicalDrivePath(26), "/some/where/drive26.img");
}

TEST(PhysicalDrivePath, PastTheLastDiskOpensAsNotFound) {
    EXPECT_EQ(OpenForSharedRead(PhysicalDrivePath(1000)).error, OpenError::NotFound);
}

TEST(Open, TellsAMissingFileApartFromOtherFailures) {
    TestDirectory directory;
    const std::string loop = directory.File("loop");
    std::filesystem::create_symlink(loop, loop);
    struct Case {
        std::string path;
        OpenError expected;
    };
    for (const Case& c : {Case{directory.File("absent.img"), OpenError::NotFound},
                          Case{directory.File("absent/drive0.img"), OpenError::NotFound},
                          Case{loop, OpenError::Other}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(OpenForSharedRead(c.path).error, c.expected);
        EXPECT_EQ(OpenForExclusiveRead(c.path).error, c.expected);
        EXPECT_EQ(OpenForExclusiveWrite(c.path, Creation::OpenExisting).error, c.expected);
    }
}

TEST(Open, ExclusiveOpenersShutEachOtherOutButNotSharedReaders) {
    TestDirectory directory;
    const std::string image = directory.File("drive0.img");
    fixtures::WriteFile(image, fixtures::PatternBytes(4096, 1));
    {
        OpenResult holder = OpenForExclusiveRead(image);
        ASSERT_EQ(holder.error, OpenError::None);
        EXPECT_EQ(OpenForExclusiveRead(image).error, OpenError::Busy);
        EXPECT_EQ(OpenForExclusiveWrite(image, Creation::OpenExisting).error, OpenError::Busy);
        // A work file held by someone else is neither opened nor emptied.
        EXPECT_EQ(OpenForExclusiveWrite(image, Creation::CreateAlways).error, OpenError::Busy);
        EXPECT_EQ(fixtures::SizeOf(image), 4096);
        EXPECT_EQ(OpenForSharedRead(image).error, OpenError::None);
    }
    EXPECT_EQ(OpenForExclusiveWrite(image, Creation::OpenExisting).error, OpenError::None);
}

TEST(File, CreateAlwaysReplacesAnExistingFile) {
    TestDirectory directory;
    const std::string path = directory.File("work");
    fixtures::WriteFile(path, fixtures::PatternBytes(10000, 2));
    OpenResult opened = OpenForExclusiveWrite(path, Creation::CreateAlways);
    ASSERT_EQ(opened.error, OpenError::None);
    AlignedBuffer block(512);
    std::fill(block.Bytes().begin(), block.Bytes().end(), std::uint8_t{7});
    ASSERT_TRUE(opened.file.WriteAt(0, block.Bytes()));
    EXPECT_EQ(fixtures::ReadFile(path), Bytes(512, 7));
}

// Uncached writes at sector (not page) positions and with a short last piece, as the root image's
// last block has them, on the test directory's own file system and in memory (no O_DIRECT there).
TEST(File, WritesThroughAtSectorPositionsAndShortLengths) {
    TestDirectory onDisk;
    fixtures::MemoryTestDirectory inMemory;
    for (const TestDirectory* directory : {static_cast<const TestDirectory*>(&onDisk),
                                           static_cast<const TestDirectory*>(&inMemory)}) {
        const std::string path = directory->File("disk.img");
        fixtures::MakeSparseFile(path, 1 << 20);
        OpenResult opened = OpenForExclusiveWrite(path, Creation::OpenExisting);
        ASSERT_EQ(opened.error, OpenError::None) << path;
        AlignedBuffer block(32768);
        const Bytes pattern = fixtures::PatternBytes(32768, 3);
        std::copy(pattern.begin(), pattern.end(), block.Bytes().begin());
        ASSERT_TRUE(opened.file.WriteAt(512 * 63, block.Bytes()));
        ASSERT_TRUE(opened.file.WriteAt(512 * 127, block.Bytes().first(2048)));
        EXPECT_EQ(fixtures::ReadBytes(path, 512 * 63, 32768), pattern);
        EXPECT_EQ(fixtures::ReadBytes(path, 512 * 127, 2048),
                  Bytes(pattern.begin(), pattern.begin() + 2048));
        EXPECT_EQ(fixtures::SizeOf(path), 1 << 20);
    }
}

TEST(File, ReadsFewerBytesOnlyWhereTheFileEnds) {
    TestDirectory directory;
    const std::string path = directory.File("short");
    const Bytes content = fixtures::PatternBytes(1000, 4);
    fixtures::WriteFile(path, content);
    OpenResult opened = OpenForSharedRead(path);
    Bytes into(512);
    EXPECT_EQ(opened.file.ReadAt(0, into), 512);
    EXPECT_EQ(opened.file.ReadAt(900, into), 100);
    EXPECT_EQ(opened.file.ReadAt(5000, into), 0);
    EXPECT_EQ(opened.file.Length(), 1000);
}

TEST(File, AnInjectedWriteFaultFailsTheWriteAndLeavesTheFileAlone) {
    TestDirectory directory;
    const std::string path = directory.File("disk.img");
    fixtures::MakeSparseFile(path, 65536);
    SetWriteFault([](std::int64_t position, std::size_t) { return position == 32768; });
    OpenResult opened = OpenForExclusiveWrite(path, Creation::OpenExisting);
    AlignedBuffer block(512);
    std::fill(block.Bytes().begin(), block.Bytes().end(), std::uint8_t{9});
    EXPECT_TRUE(opened.file.WriteAt(0, block.Bytes()));
    EXPECT_FALSE(opened.file.WriteAt(32768, block.Bytes()));
    SetWriteFault({});
    EXPECT_EQ(fixtures::ReadBytes(path, 32768, 512), Bytes(512, 0));
}

TEST(AlignedBuffer, IsPageAlignedAndZeroed) {
    AlignedBuffer buffer(2048);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.Bytes().data()) % BufferAlignment, 0u);
    EXPECT_EQ(buffer.Bytes().size(), 2048u);
    EXPECT_EQ(Bytes(buffer.Bytes().begin(), buffer.Bytes().end()), Bytes(2048, 0));
}

TEST(TemporaryFiles, WorkDirectoryIsPrivateAndHoldsUniqueFiles) {
    TestDirectory root;
    fixtures::ScopedVariable tmpdir("TMPDIR", root.Path());
    const std::string directory = CreateWorkDirectory();
    ASSERT_FALSE(directory.empty());
    EXPECT_EQ(directory.back(), '/');
    EXPECT_EQ(std::filesystem::path(directory).parent_path().parent_path(), root.Path());
    EXPECT_EQ(std::filesystem::status(directory).permissions(), std::filesystem::perms::owner_all);

    const std::string first = CreateUniqueFile(directory, "tmp");
    const std::string second = CreateUniqueFile(directory, "tmp");
    EXPECT_NE(first, second);
    EXPECT_TRUE(std::filesystem::path(first).filename().string().starts_with("tmp"));
    EXPECT_EQ(fixtures::SizeOf(first), 0);

    EXPECT_FALSE(RemoveWorkDirectory(directory)) << "a directory with files in it stays";
    EXPECT_TRUE(RemoveFile(first));
    EXPECT_FALSE(RemoveFile(first));
    EXPECT_TRUE(RemoveFile(second));
    EXPECT_TRUE(RemoveWorkDirectory(directory));
    EXPECT_FALSE(std::filesystem::exists(directory));
}

TEST(TemporaryFiles, OwnerExecutableFileIsNewAndForTheOwnerOnly) {
    TestDirectory directory;
    const std::string path = directory.File("tool.bin");
    ASSERT_TRUE(CreateOwnerExecutableFile(path));
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms::owner_all);
    EXPECT_FALSE(CreateOwnerExecutableFile(path));
}

} // namespace
} // namespace sorvex::platform
