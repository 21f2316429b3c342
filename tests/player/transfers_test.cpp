// Each transfer on a test player: the bytes it reads and writes, its blocks, its hook calls, and
// the refusals that keep the player untouched.
#include "layout/disk_map.h"
#include "platform/file.h"
#include "player/transfers.h"
#include "tests/fixtures/player_test_disk.h"
#include "tests/fixtures/write_recorder.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace sorvex {
namespace {

using fixtures::Bytes;
using fixtures::ReadBytes;
using fixtures::ReadFile;
using fixtures::WriteRecord;

Bytes Slice(const Bytes& bytes, std::int64_t start, std::int64_t count) {
    return Bytes(bytes.begin() + start, bytes.begin() + start + count);
}

std::vector<WriteRecord> Blocks(std::int64_t start, std::int64_t blockSize, int count) {
    std::vector<WriteRecord> blocks;
    for (int i = 0; i < count; ++i) {
        blocks.push_back({start + i * blockSize, static_cast<std::size_t>(blockSize)});
    }
    return blocks;
}

class Transfers : public ::testing::Test {
  protected:
    fixtures::TestDirectory directory;
    fixtures::PlayerTestDisk player{directory};
    std::string workFile = directory.File("work");
};

TEST_F(Transfers, SaveSectorZeroCopiesTheFirstSector) {
    fixtures::WriteFile(workFile, fixtures::PatternBytes(fixtures::MiB, 2)); // replaced
    fixtures::WriteRecorder recorder;
    EXPECT_EQ(SaveSectorZero(player.Drive(), workFile, player.CountingHook()), 1);
    EXPECT_EQ(ReadFile(workFile), Slice(player.Original(), 0, 512));
    EXPECT_EQ(player.HookCalls(), 1);
    EXPECT_EQ(recorder.Writes(), Blocks(0, 512, 1));
    EXPECT_EQ(ReadFile(player.Image()), player.Original());
}

TEST_F(Transfers, DumpFirmwareAreaCopiesSevenMebibytesInto224Blocks) {
    fixtures::WriteFile(workFile, fixtures::PatternBytes(8 * fixtures::MiB, 5)); // replaced
    fixtures::WriteRecorder recorder;
    EXPECT_EQ(DumpFirmwareArea(player.Drive(), workFile, player.CountingHook()), 1);
    EXPECT_EQ(ReadFile(workFile), Slice(player.Original(), FirmwareOffset, FirmwareDumpSize));
    EXPECT_EQ(player.HookCalls(), 224);
    EXPECT_EQ(player.LastDone(), FirmwareDumpSize);
    EXPECT_EQ(player.LastInAll(), FirmwareDumpSize);
    EXPECT_EQ(recorder.Writes(), Blocks(0, TransferBlockSize, 224));
    EXPECT_EQ(ReadFile(player.Image()), player.Original());
}

TEST_F(Transfers, TheDumpIsAVersion3FirmwareThatBootmergeSplits) {
    ASSERT_EQ(DumpFirmwareArea(player.Drive(), workFile), 1);
    EXPECT_EQ(ReadBytes(workFile, 0x100, 4), Bytes({']', 'i', 'h', '['}));
    EXPECT_EQ(ReadBytes(workFile, 0x10A, 2), Bytes({3, 0}));
    const std::string extracted = directory.File("extracted");
    ASSERT_EQ(fixtures::Run(fixtures::Quoted(SORVEX_BOOTMERGE) + " -o " +
                            fixtures::Quoted(extracted) + " -e 0 " + fixtures::Quoted(workFile)),
              0);
    const Bytes system = fixtures::MadeUpSystemImage();
    EXPECT_EQ(ReadBytes(extracted, 0, 4), Bytes({'!', 'A', 'T', 'A'}));
    EXPECT_EQ(ReadBytes(extracted, 0x200, static_cast<std::int64_t>(system.size())), system);
}

TEST(WriteFileToPlayer, WritesWholeBlocksWithZeroFiller) {
    struct Case {
        int selector;
        std::int64_t fileLength;
        std::int64_t position;
        std::int64_t blockSize;
        int blocks;
    };
    for (const Case& c :
         {Case{BootSectorFile, 512, 0, 512, 1},
          Case{FirmwareFile, 100000, FirmwareOffset, TransferBlockSize, 4},
          Case{FirmwareFile, 0, FirmwareOffset, TransferBlockSize, 0},
          Case{FirmwareFile, FirmwarePartitionSize, FirmwareOffset, TransferBlockSize, 251}}) {
        SCOPED_TRACE(c.fileLength);
        fixtures::MemoryTestDirectory directory; // a fresh player per case, without disk waits
        fixtures::PlayerTestDisk player{directory};
        const std::string workFile = directory.File("work");
        const Bytes file = fixtures::PatternBytes(c.fileLength, 6);
        fixtures::WriteFile(workFile, file);
        fixtures::WriteRecorder recorder;

        EXPECT_EQ(WriteFileToPlayer(c.selector, player.Drive(), workFile, player.CountingHook()),
                  1);
        Bytes written = file;
        written.resize(static_cast<std::size_t>(c.blocks * c.blockSize), 0);
        EXPECT_EQ(ReadFile(player.Image()), player.OriginalWith(c.position, written));
        EXPECT_EQ(player.HookCalls(), c.blocks);
        EXPECT_EQ(recorder.Writes(), Blocks(c.position, c.blockSize, c.blocks));
    }
}

TEST_F(Transfers, RefusedWritesLeaveThePlayerUntouched) {
    const std::string missing = directory.File("missing");
    const std::string twoSectors = directory.File("two-sectors");
    const std::string tooLarge = directory.File("too-large");
    fixtures::WriteFile(twoSectors, fixtures::PatternBytes(1024, 7));
    fixtures::WriteFile(tooLarge, fixtures::PatternBytes(FirmwarePartitionSize + 1, 8));
    const auto installer = fixtures::MakeInstallerFile(directory.File("installer"));
    const std::int64_t length = installer.length;
    struct Case {
        const char* name;
        std::function<int()> transfer;
    };
    const std::vector<Case> cases{
        {"missing work file",
         [&] { return WriteFileToPlayer(FirmwareFile, player.Drive(), missing); }},
        {"boot sector reaching sector 1",
         [&] { return WriteFileToPlayer(BootSectorFile, player.Drive(), twoSectors); }},
        {"firmware larger than its partition",
         [&] { return WriteFileToPlayer(FirmwareFile, player.Drive(), tooLarge); }},
        {"unknown selector", [&] { return WriteFileToPlayer(2, player.Drive(), twoSectors); }},
        {"range past the file's end",
         [&] {
             return WriteRootImage(
                 installer.path, {length - LinuxPartitionSize + 512, length + 512}, player.Drive());
         }},
        {"range before the file's start",
         [&] {
             return WriteRootImage(installer.path, {-512, LinuxPartitionSize - 512},
                                   player.Drive());
         }},
        {"range longer than the Linux partition",
         [&] {
             return WriteRootImage(installer.path, {length - LinuxPartitionSize - 512, length},
                                   player.Drive());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::WriteRecorder recorder;
        EXPECT_EQ(c.transfer(), 0);
        EXPECT_TRUE(recorder.Writes().empty());
    }
    EXPECT_EQ(ReadFile(player.Image()), player.Original());
}

TEST_F(Transfers, WriteRootImageFillsTheLinuxPartitionExactly) {
    const auto installer = fixtures::MakeInstallerFile(directory.File("installer"));
    const std::int64_t length = installer.length;
    struct Case {
        const char* name;
        ImageRange range;
        const Bytes& image;
    };
    for (const Case& c :
         {Case{"English",
               {length - 2 * LinuxPartitionSize, length - LinuxPartitionSize},
               installer.english},
          Case{"Japanese", {length - LinuxPartitionSize, length}, installer.japanese}}) {
        SCOPED_TRACE(c.name);
        const int callsBefore = player.HookCalls();
        fixtures::WriteRecorder recorder;
        EXPECT_EQ(WriteRootImage(installer.path, c.range, player.Drive(), player.CountingHook()),
                  1);
        EXPECT_EQ(ReadFile(player.Image()), player.OriginalWith(LinuxOffset, c.image));
        EXPECT_EQ(player.HookCalls() - callsBefore, 1005);
        ASSERT_EQ(recorder.Writes().size(), 1005u);
        EXPECT_EQ(recorder.Writes().back(), (WriteRecord{PlanEnd - 2048, 2048}));
    }
}

TEST_F(Transfers, APlayerHeldOpenByAnotherProgramIsNeitherReadNorWritten) {
    fixtures::WriteFile(workFile, fixtures::PatternBytes(512, 9));
    const auto installer = fixtures::MakeInstallerFile(directory.File("installer"));
    const std::string dump = directory.File("dump");
    {
        platform::OpenResult holder = platform::OpenForExclusiveRead(player.Image());
        ASSERT_EQ(holder.error, platform::OpenError::None);
        fixtures::WriteRecorder recorder;
        EXPECT_EQ(SaveSectorZero(player.Drive(), dump), 0);
        EXPECT_EQ(DumpFirmwareArea(player.Drive(), dump), 0);
        EXPECT_EQ(WriteFileToPlayer(BootSectorFile, player.Drive(), workFile), 0);
        EXPECT_EQ(WriteRootImage(installer.path,
                                 {installer.length - LinuxPartitionSize, installer.length},
                                 player.Drive()),
                  0);
        EXPECT_TRUE(recorder.Writes().empty());
    }
    EXPECT_FALSE(std::filesystem::exists(dump));
    EXPECT_EQ(ReadFile(player.Image()), player.Original());
}

TEST(TransfersOnShortDisks, AReadThatComesShortStopsTheCopyBeforeWritingIt) {
    fixtures::TestDirectory directory;
    const std::string image = directory.File("drive0.img");
    const Bytes disk = fixtures::PatternBytes(4 * fixtures::MiB, 13);
    fixtures::WriteFile(image, disk);
    const PlayerDrive drive{image};
    const std::string dump = directory.File("dump");
    EXPECT_EQ(DumpFirmwareArea(drive, dump), 0);
    // 127 whole blocks fit between byte 32,256 and the disk's end; the 128th comes short.
    EXPECT_EQ(ReadFile(dump), Slice(disk, FirmwareOffset, 127 * TransferBlockSize));

    fixtures::WriteFile(image, Bytes(100, 1));
    const std::string sector = directory.File("sector");
    EXPECT_EQ(SaveSectorZero(drive, sector), 0);
    EXPECT_EQ(fixtures::SizeOf(sector), 0);
}

TEST(FileLengthOf, IsTheLengthOrMinusOne) {
    fixtures::TestDirectory directory;
    fixtures::WriteFile(directory.File("file"), Bytes(12345, 1));
    EXPECT_EQ(FileLengthOf(directory.File("file")), 12345);
    EXPECT_EQ(FileLengthOf(directory.File("absent")), -1);
}

} // namespace
} // namespace sorvex
