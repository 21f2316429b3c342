// The operating-system layer on Windows, run under Wine: drive paths, how opens fail, share modes,
// uncached writes and their alignment, the temporary directory, the program's own path.
#include "platform/aligned_buffer.h"
#include "platform/drives.h"
#include "platform/file.h"
#include "platform/own_program.h"
#include "platform/system_language.h"
#include "platform/temporary_files.h"
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/environment.h"
#include "tests/fixtures/test_directory.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace sorvex::platform {
namespace {

using fixtures::Bytes;
using fixtures::TestDirectory;

// Checks the platform layer with the answers of Windows written straight into the expectations:
// device paths, access denied for a folder, and share modes that set readers and exclusive openers
// against each other. The tests work on files in a directory of their own and redirect the layer
// through environment variables where it would otherwise look at the machine. Whatever opens a
// file for writing does so in an inner block, because an exclusive hold would also shut out the
// reading back that follows.
TEST(PhysicalDrivePath, IsTheSystemsDrivePathOrAnImageInTheDriveDirectory) {
    EXPECT_EQ(PhysicalDrivePath(0), "\\\\.\\PHYSICALDRIVE0");
    EXPECT_EQ(PhysicalDrivePath(26), "\\\\.\\PHYSICALDRIVE26");
    // From here on the same function gives image paths. The slash before the file name is a
    // forward one even after a Windows directory, which Windows accepts.
    fixtures::ScopedVariable directory("SORVEX_DRIVE_DIR", "C:\\drives");
    EXPECT_EQ(PhysicalDrivePath(3), "C:\\drives/drive3.img");
}

TEST(Open, TellsAMissingFileApartFromOtherFailures) {
    TestDirectory directory;
    std::filesystem::create_directory(directory.File("folder"));
    struct Case {
        std::string path;
        OpenError expected;
    };
    // A missing file and a missing folder on the way to it have different error codes in Windows,
    // but both must come out as NotFound. The folder exists and cannot be opened as a file, hence
    // Denied.
    for (const Case& c : {Case{directory.File("absent.img"), OpenError::NotFound},
                          Case{directory.File("absent/drive0.img"), OpenError::NotFound},
                          Case{directory.File("folder"), OpenError::Denied}}) {
        SCOPED_TRACE(c.path);
        // The three kinds of open must agree on the error, as callers handle it without regard to
        // how they opened.
        EXPECT_EQ(OpenForSharedRead(c.path).error, c.expected);
        EXPECT_EQ(OpenForExclusiveRead(c.path).error, c.expected);
        EXPECT_EQ(OpenForExclusiveWrite(c.path, Creation::OpenExisting).error, c.expected);
    }
}

TEST(Open, ExclusiveOpenersShutEveryoneOutSharedReadersOnlyWriters) {
    TestDirectory directory;
    const std::string image = directory.File("drive0.img");
    fixtures::WriteFile(image, fixtures::PatternBytes(4096, 1));
    {
        // Kept in a variable so that the file stays open for the whole block; a temporary would
        // let go at the end of its statement.
        OpenResult holder = OpenForExclusiveRead(image);
        ASSERT_EQ(holder.error, OpenError::None);
        EXPECT_EQ(OpenForExclusiveRead(image).error, OpenError::Busy);
        EXPECT_EQ(OpenForSharedRead(image).error, OpenError::Busy);
        EXPECT_EQ(OpenForExclusiveWrite(image, Creation::CreateAlways).error, OpenError::Busy);
        EXPECT_EQ(fixtures::SizeOf(image), 4096) << "a held work file is not emptied";
    }
    {
        // A shared reader lets other readers in but no exclusive writer. The holder above let in
        // neither.
        OpenResult reader = OpenForSharedRead(image);
        ASSERT_EQ(reader.error, OpenError::None);
        EXPECT_EQ(OpenForSharedRead(image).error, OpenError::None);
        EXPECT_EQ(OpenForExclusiveWrite(image, Creation::OpenExisting).error, OpenError::Busy);
    }
    // The reader has closed its file at the end of the block, so the open that was Busy a moment
    // ago now succeeds.
    EXPECT_EQ(OpenForExclusiveWrite(image, Creation::OpenExisting).error, OpenError::None);
}

TEST(File, CreateAlwaysReplacesAnExistingFile) {
    TestDirectory directory;
    const std::string path = directory.File("work");
    // Longer than the 512 bytes written next, so a file that was overwritten but not emptied would
    // still be 10000 bytes long.
    fixtures::WriteFile(path, fixtures::PatternBytes(10000, 2));
    {
        OpenResult opened = OpenForExclusiveWrite(path, Creation::CreateAlways);
        ASSERT_EQ(opened.error, OpenError::None);
        AlignedBuffer block(512);
        std::fill(block.Bytes().begin(), block.Bytes().end(), std::uint8_t{7});
        ASSERT_TRUE(opened.file.WriteAt(0, block.Bytes()));
    }
    EXPECT_EQ(fixtures::ReadFile(path), Bytes(512, 7));
}

// Windows refuses uncached transfers off sector boundaries; Wine does not, so the layer refuses
// them itself and a test here sees what Windows would do.
TEST(File, UncachedWritesGoToSectorPositionsAndRefuseAnythingElse) {
    TestDirectory directory;
    const std::string path = directory.File("disk.img");
    // 1 MiB that reads as zeros until written, which the checks on the first sector below depend
    // on.
    fixtures::MakeSparseFile(path, 1 << 20);
    {
        OpenResult opened = OpenForExclusiveWrite(path, Creation::OpenExisting);
        ASSERT_EQ(opened.error, OpenError::None);
        AlignedBuffer block(32768);
        const Bytes pattern = fixtures::PatternBytes(32768, 3);
        std::copy(pattern.begin(), pattern.end(), block.Bytes().begin());
        // Byte 32256, on a sector but not on a page boundary. 64 sectors from 63 end at 127, where
        // the next write begins.
        EXPECT_TRUE(opened.file.WriteAt(512 * 63, block.Bytes()));
        EXPECT_TRUE(opened.file.WriteAt(512 * 127, block.Bytes().first(2048)));
        // One condition is broken at a time: first the position, then the length, then the address
        // of the memory, 4 bytes past the aligned start.
        EXPECT_FALSE(opened.file.WriteAt(100, block.Bytes().first(512)));
        EXPECT_FALSE(opened.file.WriteAt(0, block.Bytes().first(100)));
        EXPECT_FALSE(opened.file.WriteAt(0, block.Bytes().subspan(4, 512)));
        // The last byte written is below 67072, so the file has not grown.
        EXPECT_EQ(opened.file.Length(), 1 << 20);
    }
    const Bytes pattern = fixtures::PatternBytes(32768, 3);
    // The second write starts right behind this range; had it landed a sector too early, the end
    // of the pattern would be damaged.
    EXPECT_EQ(fixtures::ReadBytes(path, 512 * 63, 32768), pattern);
    EXPECT_EQ(fixtures::ReadBytes(path, 512 * 127, 2048),
              Bytes(pattern.begin(), pattern.begin() + 2048));
    // The refused writes all touched this sector, so zeros mean that none of them wrote a part
    // before failing.
    EXPECT_EQ(fixtures::ReadBytes(path, 0, 512), Bytes(512, 0));
    EXPECT_EQ(fixtures::SizeOf(path), 1 << 20);
}

TEST(File, ReadsFewerBytesOnlyWhereTheFileEnds) {
    TestDirectory directory;
    const std::string path = directory.File("short");
    fixtures::WriteFile(path, fixtures::PatternBytes(1000, 4));
    OpenResult opened = OpenForSharedRead(path);
    Bytes into(512);
    EXPECT_EQ(opened.file.ReadAt(0, into), 512);
    // 1000 - 900 leaves 100 bytes: a short count marks the end of the file. Starting past the end
    // gives 0 and no error.
    EXPECT_EQ(opened.file.ReadAt(900, into), 100);
    EXPECT_EQ(opened.file.ReadAt(5000, into), 0);
    EXPECT_EQ(opened.file.Length(), 1000);
}

TEST(AlignedBuffer, IsPageAlignedAndZeroed) {
    AlignedBuffer buffer(2048);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.Bytes().data()) % BufferAlignment, 0u);
    // The zeros matter when a block is filled only in part, as the rest would otherwise carry old
    // memory to the disk.
    EXPECT_EQ(Bytes(buffer.Bytes().begin(), buffer.Bytes().end()), Bytes(2048, 0));
}

TEST(TemporaryFiles, WorkDirectoryIsNewInTheTemporaryDirectoryAndHoldsUniqueFiles) {
    TestDirectory root;
    // Windows looks at TMP first when asked for the temporary directory, so the work directory
    // lands in the test's own folder.
    fixtures::ScopedVariable tmp("TMP", root.Path());
    const std::string directory = CreateWorkDirectory();
    ASSERT_FALSE(directory.empty());
    EXPECT_EQ(directory.back(), '\\');
    // The path ends in a separator, so the first parent_path takes off just that and the second
    // gives the directory around it.
    EXPECT_TRUE(std::filesystem::equivalent(
        std::filesystem::path(directory).parent_path().parent_path(), root.Path()));
    // A second call makes another directory, even though the first is still empty.
    EXPECT_NE(CreateWorkDirectory(), directory);

    // The same prefix twice: the names must differ although the caller asked for the same thing.
    const std::string first = CreateUniqueFile(directory, "tmp");
    const std::string second = CreateUniqueFile(directory, "tmp");
    EXPECT_NE(first, second);
    EXPECT_EQ(first.rfind(directory, 0), 0u);
    EXPECT_TRUE(std::filesystem::path(first).filename().string().starts_with("tmp"));
    // The file is there from the start, with nothing in it, which keeps its name taken.
    EXPECT_EQ(fixtures::SizeOf(first), 0);

    EXPECT_TRUE(CreateOwnerExecutableFile(directory + "tool.exe"));
    // The second attempt meets the file made one line above and must refuse it instead of opening
    // it.
    EXPECT_FALSE(CreateOwnerExecutableFile(directory + "tool.exe")) << "only a new file";
    // This has to come before the files are removed, as it shows that the directory is not deleted
    // along with its contents.
    EXPECT_FALSE(RemoveWorkDirectory(directory)) << "a directory with files in it stays";
    for (const std::string& file : {first, second, directory + "tool.exe"}) {
        EXPECT_TRUE(RemoveFile(file));
    }
    // The file went in the loop above, so a second removal reports failure.
    EXPECT_FALSE(RemoveFile(first));
    EXPECT_TRUE(RemoveWorkDirectory(directory));
    EXPECT_FALSE(std::filesystem::exists(directory));
}

TEST(System, KnowsItsOwnProgramAndTheDefaultLanguage) {
    const std::string own = OwnProgramPath();
    // Only the end is compared, since the folder the test is run from is not known.
    EXPECT_TRUE(own.ends_with("platform_test.exe")) << own;
    EXPECT_TRUE(std::filesystem::exists(own));
    // Asks for an identifier to be there without fixing which, as that depends on the machine.
    EXPECT_TRUE(SystemDefaultLanguageId().has_value());
}

} // namespace
} // namespace sorvex::platform
