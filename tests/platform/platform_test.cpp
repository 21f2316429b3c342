// The operating-system layer: drive paths, how opens fail, exclusivity, write-through writes and
// their alignment, the work directory, the program's own path and the system's language. What
// differs between the systems comes from platform_traits_<system>.cpp.
#include "platform/aligned_buffer.h"
#include "platform/drives.h"
#include "platform/file.h"
#include "platform/own_program.h"
#include "platform/sha256.h"
#include "platform/system_language.h"
#include "platform/temporary_files.h"
#include "platform/write_fault.h"
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/environment.h"
#include "tests/fixtures/system_traits.h"
#include "tests/fixtures/test_directory.h"
#include "tests/platform/platform_traits.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace sorvex::platform {
namespace {

using fixtures::Bytes;
using fixtures::TestDirectory;

// Runs the platform layer against real files in test directories, with one set of tests for both
// systems. Expectations that differ come from constants and functions in the fixtures namespace;
// this helper turns one of them into the error expected when a shared and an exclusive open meet.
// Tests that write keep the open file in an inner block, so it is closed before the contents are
// read back or the file is opened again. Environment variables and the write fault steer the layer
// from outside, and so must be in place before the call they are meant to affect.
OpenError ExpectedWhenShared(OpenError shutOut) {
    return fixtures::SharedAndExclusiveShutEachOtherOut ? shutOut : OpenError::None;
}

TEST(PhysicalDrivePath, IsTheSystemsDrivePathOrAnImageInTheDriveDirectory) {
    for (const int number : {0, 26}) {
        // Where the system has no fixed name for a drive, the comparison is left out and only the
        // image paths below are checked.
        if (const auto fixed = fixtures::FixedSystemDrivePath(number)) {
            EXPECT_EQ(PhysicalDrivePath(number), *fixed);
        }
    }
    TestDirectory directory;
    fixtures::ScopedVariable drives("SORVEX_DRIVE_DIR", directory.Path());
    // The separator is a forward slash on both systems, and the number is written without padding.
    EXPECT_EQ(PhysicalDrivePath(0), directory.Path() + "/drive0.img");
    EXPECT_EQ(PhysicalDrivePath(26), directory.Path() + "/drive26.img");
}

TEST(PhysicalDrivePath, PastTheLastDiskOpensAsNotFound) {
    fixtures::ScopedVariable drives("SORVEX_DRIVE_DIR", "");
    // The error must be NotFound and not a general failure, so that a caller counting up through
    // the drives can tell a missing one from one it may not open.
    EXPECT_EQ(OpenForSharedRead(PhysicalDrivePath(1000)).error, OpenError::NotFound);
}

TEST(Open, TellsAMissingFileApartFromOtherFailures) {
    TestDirectory directory;
    // The path and the error expected for it come as a pair, since the kind of obstacle differs: a
    // looping link gives Other, a folder on Windows gives Denied.
    const auto [unopenable, refusal] = fixtures::MakeUnopenable(directory.Path());
    struct Case {
        std::string path;
        OpenError expected;
    };
    // In the second case the folder is missing, not just the file; Windows has a separate error
    // code for that, and both must come out as NotFound.
    for (const Case& c : {Case{directory.File("absent.img"), OpenError::NotFound},
                          Case{directory.File("absent/drive0.img"), OpenError::NotFound},
                          Case{unopenable, refusal}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(OpenForSharedRead(c.path).error, c.expected);
        EXPECT_EQ(OpenForExclusiveRead(c.path).error, c.expected);
        EXPECT_EQ(OpenForExclusiveWrite(c.path, Creation::OpenExisting).error, c.expected);
    }
}

TEST(Open, ExclusiveOpenersShutEachOtherOutAndSharingFollowsTheSystem) {
    TestDirectory directory;
    const std::string image = directory.File("drive0.img");
    fixtures::WriteFile(image, fixtures::PatternBytes(4096, 1));
    {
        // The holder has to stay alive through the block, as its file is what keeps the others
        // out. The opens inside the checks are temporaries that end with their own statement, so
        // they do not disturb the next check.
        OpenResult holder = OpenForExclusiveRead(image);
        ASSERT_EQ(holder.error, OpenError::None);
        EXPECT_EQ(OpenForExclusiveRead(image).error, OpenError::Busy);
        EXPECT_EQ(OpenForExclusiveWrite(image, Creation::OpenExisting).error, OpenError::Busy);
        // A work file held by someone else is neither opened nor emptied.
        EXPECT_EQ(OpenForExclusiveWrite(image, Creation::CreateAlways).error, OpenError::Busy);
        // CreateAlways must take hold of the file before it cuts it to nothing; the full 4096
        // bytes show that the refused open did not empty it.
        EXPECT_EQ(fixtures::SizeOf(image), 4096);
        EXPECT_EQ(OpenForSharedRead(image).error, ExpectedWhenShared(OpenError::Busy));
    }
    {
        // Two shared readers get along on both systems. An exclusive writer beside a reader is
        // Busy on Windows and succeeds on Linux.
        OpenResult reader = OpenForSharedRead(image);
        ASSERT_EQ(reader.error, OpenError::None);
        EXPECT_EQ(OpenForSharedRead(image).error, OpenError::None);
        EXPECT_EQ(OpenForExclusiveWrite(image, Creation::OpenExisting).error,
                  ExpectedWhenShared(OpenError::Busy));
    }
    // With the holder and the reader gone, the same open succeeds: the hold ends with the file
    // object.
    EXPECT_EQ(OpenForExclusiveWrite(image, Creation::OpenExisting).error, OpenError::None);
}

TEST(File, CreateAlwaysReplacesAnExistingFile) {
    TestDirectory directory;
    const std::string path = directory.File("work");
    // The old contents are longer than the new, 10000 bytes against 512, so anything left over
    // from them would show in the comparison at the end.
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

// Uncached writes at sector (not page) positions and with a short last piece, as the root image's
// last block has them, on the test directory's own file system and in memory (no O_DIRECT there).
// Windows refuses uncached transfers off sector boundaries; Wine does not, so the layer refuses
// them itself and a test there sees what Windows would do.
TEST(File, WritesThroughAtSectorPositionsAndShortLengths) {
    TestDirectory onDisk;
    fixtures::MemoryTestDirectory inMemory;
    const Bytes pattern = fixtures::PatternBytes(32768, 3);
    // The casts give both elements the same pointer type, without which the list's type could not
    // be deduced.
    for (const TestDirectory* directory : {static_cast<const TestDirectory*>(&onDisk),
                                           static_cast<const TestDirectory*>(&inMemory)}) {
        const std::string path = directory->File("disk.img");
        fixtures::MakeSparseFile(path, 1 << 20);
        {
            OpenResult opened = OpenForExclusiveWrite(path, Creation::OpenExisting);
            ASSERT_EQ(opened.error, OpenError::None) << path;
            AlignedBuffer block(32768);
            std::copy(pattern.begin(), pattern.end(), block.Bytes().begin());
            // Sector 63 is byte 32256, which is no multiple of 4096. The 32768 bytes are 64
            // sectors and end at sector 127, where the next write starts, so the two must meet
            // without a gap or an overlap.
            EXPECT_TRUE(opened.file.WriteAt(512 * 63, block.Bytes()));
            // The short last piece is 2048 bytes, four whole sectors: short of the buffer, but
            // still within what an uncached write accepts.
            EXPECT_TRUE(opened.file.WriteAt(512 * 127, block.Bytes().first(2048)));
            if (fixtures::UncachedWritesNeedSectorBoundaries) {
                // Each of the three writes breaks one condition alone: the position (100), the
                // length (100), and the address in memory (4 bytes past an aligned start).
                EXPECT_FALSE(opened.file.WriteAt(100, block.Bytes().first(512)));
                EXPECT_FALSE(opened.file.WriteAt(0, block.Bytes().first(100)));
                EXPECT_FALSE(opened.file.WriteAt(0, block.Bytes().subspan(4, 512)));
            }
            // The writes end at byte 67072, far inside the file, so its length stays at 1 MiB.
            EXPECT_EQ(opened.file.Length(), 1 << 20);
        }
        EXPECT_EQ(fixtures::ReadBytes(path, 512 * 63, 32768), pattern);
        EXPECT_EQ(fixtures::ReadBytes(path, 512 * 127, 2048),
                  Bytes(pattern.begin(), pattern.begin() + 2048));
        if (fixtures::UncachedWritesNeedSectorBoundaries) {
            // The refused writes were aimed at the first sectors; zeros here show that they failed
            // without writing a part.
            EXPECT_EQ(fixtures::ReadBytes(path, 0, 512), Bytes(512, 0));
        }
        EXPECT_EQ(fixtures::SizeOf(path), 1 << 20);
    }
}

TEST(File, ReadsFewerBytesOnlyWhereTheFileEnds) {
    TestDirectory directory;
    const std::string path = directory.File("short");
    fixtures::WriteFile(path, fixtures::PatternBytes(1000, 4));
    OpenResult opened = OpenForSharedRead(path);
    Bytes into(512);
    // A full read returns the size of the buffer. From 900 only 1000 - 900 = 100 bytes are left,
    // and a position past the end gives 0, not an error.
    EXPECT_EQ(opened.file.ReadAt(0, into), 512);
    EXPECT_EQ(opened.file.ReadAt(900, into), 100);
    EXPECT_EQ(opened.file.ReadAt(5000, into), 0);
    EXPECT_EQ(opened.file.Length(), 1000);
}

TEST(File, AnInjectedWriteFaultFailsTheWriteAndLeavesTheFileAlone) {
    TestDirectory directory;
    const std::string path = directory.File("disk.img");
    fixtures::MakeSparseFile(path, 65536);
    // The fault looks at the position alone and ignores the length. It is set without naming a
    // file, so it is in force for whatever is written until it is cleared.
    SetWriteFault([](std::int64_t position, std::size_t) { return position == 32768; });
    {
        OpenResult opened = OpenForExclusiveWrite(path, Creation::OpenExisting);
        AlignedBuffer block(512);
        std::fill(block.Bytes().begin(), block.Bytes().end(), std::uint8_t{9});
        EXPECT_TRUE(opened.file.WriteAt(0, block.Bytes()));
        // The same buffer went through at position 0, so this failure comes from the fault and not
        // from alignment or access.
        EXPECT_FALSE(opened.file.WriteAt(32768, block.Bytes()));
    }
    // Cleared before the test ends, or a later test writing at 32768 would fail as well.
    SetWriteFault({});
    // The sparse file reads as zeros where nothing was written; a 9 here would mean the bytes had
    // reached the file in spite of the reported failure.
    EXPECT_EQ(fixtures::ReadBytes(path, 32768, 512), Bytes(512, 0));
}

TEST(AlignedBuffer, IsPageAlignedAndZeroed) {
    AlignedBuffer buffer(2048);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.Bytes().data()) % BufferAlignment, 0u);
    EXPECT_EQ(buffer.Bytes().size(), 2048u);
    EXPECT_EQ(Bytes(buffer.Bytes().begin(), buffer.Bytes().end()), Bytes(2048, 0));
}

TEST(TemporaryFiles, WorkDirectoryIsNewPrivateAndHoldsUniqueFiles) {
    TestDirectory root;
    // Must come before CreateWorkDirectory, which finds its place through this variable.
    fixtures::ScopedVariable tmp(fixtures::TemporaryDirectoryVariable, root.Path());
    const std::string directory = CreateWorkDirectory();
    ASSERT_FALSE(directory.empty());
    // The trailing separator is part of the result: file names are appended to it directly, as
    // with the tool below.
    EXPECT_EQ(directory.back(), std::filesystem::path::preferred_separator);
    // Because of the trailing separator the first parent_path only strips it, and the second
    // reaches the containing directory. The comparison asks whether both are the same directory,
    // so a different spelling of the path does no harm.
    EXPECT_TRUE(std::filesystem::equivalent(
        std::filesystem::path(directory).parent_path().parent_path(), root.Path()));
    EXPECT_EQ(std::filesystem::status(directory).permissions(), fixtures::OwnerOnlyPermissions);
    const std::string other = CreateWorkDirectory();
    EXPECT_NE(other, directory);
    // An empty work directory can be removed, in contrast to the one with files in it further
    // down.
    EXPECT_TRUE(RemoveWorkDirectory(other));

    const std::string first = CreateUniqueFile(directory, "tmp");
    const std::string second = CreateUniqueFile(directory, "tmp");
    EXPECT_NE(first, second);
    // Searching backwards from position 0 can match at the start only, so this tests for a prefix.
    EXPECT_EQ(first.rfind(directory, 0), 0u);
    EXPECT_TRUE(std::filesystem::path(first).filename().string().starts_with("tmp"));
    EXPECT_EQ(fixtures::SizeOf(first), 0);
    const std::string tool = directory + "tool";
    EXPECT_TRUE(CreateOwnerExecutableFile(tool));

    // Removal does not reach into the directory: its files have to be removed one by one before it
    // can go.
    EXPECT_FALSE(RemoveWorkDirectory(directory)) << "a directory with files in it stays";
    for (const std::string& file : {first, second, tool}) {
        EXPECT_TRUE(RemoveFile(file));
    }
    // Removing a file that is already gone reports failure.
    EXPECT_FALSE(RemoveFile(first));
    EXPECT_TRUE(RemoveWorkDirectory(directory));
    EXPECT_FALSE(std::filesystem::exists(directory));
}

TEST(TemporaryFiles, OwnerExecutableFileIsNewAndForTheOwnerOnly) {
    TestDirectory directory;
    const std::string path = directory.File("tool.bin");
    ASSERT_TRUE(CreateOwnerExecutableFile(path));
    // Empty on Windows, where a file takes its access from its directory, so there is nothing to
    // compare.
    if (const auto permissions = fixtures::OwnerExecutableFilePermissions) {
        EXPECT_EQ(std::filesystem::status(path).permissions(), *permissions);
    }
    // An existing file is refused, not reused, so a tool is never written into a file that someone
    // else put there first.
    EXPECT_FALSE(CreateOwnerExecutableFile(path)) << "only a new file";
}

TEST(System, KnowsItsOwnProgramAndWhereItKeepsTheDefaultLanguage) {
    const std::string own = OwnProgramPath();
    // The stem leaves out the extension, so the same name fits the program with and without .exe.
    EXPECT_EQ(std::filesystem::path(own).stem(), "platform_test") << own;
    EXPECT_TRUE(std::filesystem::exists(own));
    EXPECT_EQ(SystemLanguageIsJapanese(), fixtures::SystemSettingIsJapanese());
}

// The published test vectors (FIPS 180-2), the long one added in pieces that straddle the
// hash's 64-byte blocks, as a file is read in blocks of any size.
TEST(Sha256, GivesThePublishedDigests) {
    struct Case {
        std::string input;
        std::size_t piece;
        const char* digest;
    };
    // 1000 is no multiple of 64 (it leaves 40), so pieces end at shifting places in a block.
    // Pieces of 7 often fit inside one block, and the last holds a single byte, as 7 × 142857 =
    // 999999.
    const Case cases[] = {
        {"", 1, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", 3, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {std::string(1000000, 'a'), 1000,
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {std::string(1000000, 'a'), 7,
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        Sha256 hash;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.input.data());
        // For the empty input the loop does not run, so the digest is asked for without a single
        // Add.
        for (std::size_t at = 0; at < c.input.size(); at += c.piece) {
            // The last piece is cut to what is left, or the hash would read past the end of the
            // input.
            hash.Add({bytes + at, std::min(c.piece, c.input.size() - at)});
        }
        EXPECT_EQ(hash.Hex(), c.digest) << c.input.size() << " bytes in pieces of " << c.piece;
    }
}

} // namespace
} // namespace sorvex::platform
