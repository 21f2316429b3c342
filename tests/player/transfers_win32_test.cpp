// The transfers on Windows, run under Wine over a plain disk image: the bytes they move, their
// blocks, and that every uncached write they make is one that Windows takes (the platform layer
// refuses writes off sector boundaries, as Windows does and Wine does not).
#include "layout/disk_map.h"
#include "platform/file.h"
#include "player/transfers.h"
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/test_directory.h"
#include "tests/fixtures/write_recorder.h"

#include <gtest/gtest.h>

namespace sorvex {
namespace {

using fixtures::Bytes;
using fixtures::ReadFile;
using fixtures::WriteRecord;

// Runs the transfers against an image filled with a known pattern and compares whole files
// afterwards, so that a byte written in the wrong place shows as well as a missing one. The
// fixture fills a new image for each test. Expected contents are cut from the pattern with Slice
// or patched into a copy with With. A WriteRecorder gives the offset and length of the writes, and
// the hook from Counting tallies its calls in hookCalls.
constexpr std::int64_t DiskSize = 48 * 1024 * 1024;

Bytes Slice(const Bytes& bytes, std::int64_t start, std::int64_t count) {
    return Bytes(bytes.begin() + start, bytes.begin() + start + count);
}

// Takes bytes by value, so the caller's pattern stays as it was and calls can be nested. The part
// must fit behind position, as the copy does not grow the buffer.
Bytes With(Bytes bytes, std::int64_t position, const Bytes& part) {
    std::copy(part.begin(), part.end(), bytes.begin() + position);
    return bytes;
}

class Transfers : public ::testing::Test {
  protected:
    Transfers() { fixtures::WriteFile(drive.Path, original); }

    ProcessMessagesHook Counting() {
        return [this](std::int64_t, std::int64_t) { ++hookCalls; };
    }

    // Declared first because drive and workFile take their paths from it while they are built.
    fixtures::TestDirectory directory;
    PlayerDrive drive{directory.File("drive0.img")};
    const Bytes original = fixtures::PatternBytes(DiskSize, 1);
    std::string workFile = directory.File("work");
    int hookCalls = 0;
};

TEST_F(Transfers, SavesTheFirstSectorAndTheFirmwareArea) {
    fixtures::WriteFile(workFile, fixtures::PatternBytes(8 * 1024 * 1024, 2)); // replaced
    {
        // The inner block ends this recorder before the next one starts, which keeps the writes of
        // the two transfers apart.
        fixtures::WriteRecorder recorder;
        EXPECT_EQ(SaveSectorZero(drive, workFile, Counting()), 1);
        EXPECT_EQ(ReadFile(workFile), Slice(original, 0, 512));
        EXPECT_EQ(recorder.Writes(), (std::vector<WriteRecord>{{0, 512}}));
    }
    fixtures::WriteRecorder recorder;
    EXPECT_EQ(DumpFirmwareArea(drive, workFile, Counting()), 1);
    EXPECT_EQ(ReadFile(workFile), Slice(original, FirmwareOffset, FirmwareDumpSize));
    EXPECT_EQ(recorder.Writes().size(), 224u);
    // The count runs on over both transfers: one call for the sector, then one for each of the 224
    // blocks.
    EXPECT_EQ(hookCalls, 1 + 224);
    EXPECT_EQ(ReadFile(drive.Path), original);
}

TEST_F(Transfers, WritesFilesToThePlayerInWholeBlocks) {
    const Bytes sector = fixtures::PatternBytes(512, 3);
    const Bytes firmware = fixtures::PatternBytes(100000, 4);
    fixtures::WriteFile(directory.File("sector"), sector);
    fixtures::WriteFile(directory.File("firmware"), firmware);
    EXPECT_EQ(WriteFileToPlayer(BootSectorFile, drive, directory.File("sector")), 1);
    EXPECT_EQ(WriteFileToPlayer(FirmwareFile, drive, directory.File("firmware"), Counting()), 1);
    Bytes filled = firmware;
    // Zeros fill up the last block: with blocks of 32768 bytes, 100000 bytes fill three (98304)
    // and leave 1696 for a fourth.
    filled.resize(4 * TransferBlockSize, 0);
    EXPECT_EQ(ReadFile(drive.Path), With(With(original, 0, sector), FirmwareOffset, filled));
    // The sector was written without a hook, so these four calls are the firmware's.
    EXPECT_EQ(hookCalls, 4);
}

TEST_F(Transfers, WritesEitherRootImageIntoTheLinuxPartitionExactly) {
    // These 3000 bytes put both images off a sector boundary in the installer (5 * 512 + 440),
    // though the writes to the drive must be on one.
    const Bytes head = fixtures::PatternBytes(3000, 5);
    const Bytes english = fixtures::PatternBytes(LinuxPartitionSize, 6);
    const Bytes japanese = fixtures::PatternBytes(LinuxPartitionSize, 7);
    Bytes installer = head;
    installer.insert(installer.end(), english.begin(), english.end());
    installer.insert(installer.end(), japanese.begin(), japanese.end());
    const std::string installerPath = directory.File("installer.exe");
    fixtures::WriteFile(installerPath, installer);
    const auto length = static_cast<std::int64_t>(installer.size());
    for (const auto& [range, image] :
         {std::pair<ImageRange, const Bytes&>{
              {length - 2 * LinuxPartitionSize, length - LinuxPartitionSize}, english},
          {{length - LinuxPartitionSize, length}, japanese}}) {
        fixtures::WriteRecorder recorder;
        EXPECT_EQ(WriteRootImage(installerPath, range, drive), 1);
        // The second image covers the first completely, so the drive needs no reset between the
        // passes.
        EXPECT_EQ(ReadFile(drive.Path), With(original, LinuxOffset, image));
        // 32901120 bytes are 1004 blocks of 32768 and a rest of 2048. A wrong count ends the test
        // here, before back() could meet an empty list.
        ASSERT_EQ(recorder.Writes().size(), 1005u);
        EXPECT_EQ(recorder.Writes().back(), (WriteRecord{PlanEnd - 2048, 2048}));
    }
}

TEST_F(Transfers, APlayerHeldOpenByAnotherProgramIsNeitherReadNorWritten) {
    fixtures::WriteFile(workFile, fixtures::PatternBytes(512, 8));
    // Another program that merely reads is enough to make both transfers return 0; holder has to
    // stay in scope until they have run.
    platform::OpenResult holder = platform::OpenForSharedRead(drive.Path);
    ASSERT_EQ(holder.error, platform::OpenError::None);
    const std::string dump = directory.File("dump");
    fixtures::WriteRecorder recorder;
    EXPECT_EQ(SaveSectorZero(drive, dump), 0);
    EXPECT_EQ(WriteFileToPlayer(BootSectorFile, drive, workFile), 0);
    EXPECT_TRUE(recorder.Writes().empty());
    EXPECT_EQ(FileLengthOf(dump), -1);
    EXPECT_EQ(ReadFile(drive.Path), original);
}

} // namespace
} // namespace sorvex
