// Each transfer on a test player held as an install holds it: the bytes it reads and writes, its
// blocks, its hook calls, where and why it stops, and the refusals that keep the player untouched.
#include "disk/disk_map.h"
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
using platform::OpenError;

// Copies the half-open range from start to start + count. Nothing is checked, so the caller must
// keep the range inside bytes.
Bytes Slice(const Bytes& bytes, std::int64_t start, std::int64_t count) {
    return Bytes(bytes.begin() + start, bytes.begin() + start + count);
}

// The writes a transfer of equal blocks should record, in order. Blocks(0, 32768, 224) starts at 0
// and 32,768 and ends with a block at 7,307,264. A short last block can't be expressed here, so
// tests that have one spell it out.
std::vector<WriteRecord> Blocks(std::int64_t start, std::int64_t blockSize, int count) {
    std::vector<WriteRecord> blocks;
    for (int i = 0; i < count; ++i) {
        blocks.push_back({start + i * blockSize, static_cast<std::size_t>(blockSize)});
    }
    return blocks;
}

// Fills in the path alone, for images that no scan has looked at. That is enough for HoldPlayer,
// which opens such a drive without its length, sector or identity having been recorded.
PlayerDrive DriveAt(const std::string& path) {
    PlayerDrive drive;
    drive.Path = path;
    return drive;
}

// The player's bytes once the test lets go of it: while it is held, Windows lets no one else open
// it, not even for reading.
Bytes Released(platform::File& held, const fixtures::PlayerTestDisk& player) {
    // held is the caller's own object, so giving it an empty File ends the caller's hold before
    // the image is opened again below.
    held = platform::File();
    return ReadFile(player.Image());
}

// The failure a transfer reported, compared field by field so a mismatch names the field.
void ExpectFailure(const TransferResult& result, TransferSide side, TransferAction action,
                   OpenError error, std::int64_t position) {
    // A TransferResult holds a value when the transfer failed, which is why success is tested with
    // EXPECT_FALSE elsewhere. The assertion guards the dereferences below, but it leaves just this
    // helper: the calling test runs on.
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->Side, side);
    EXPECT_EQ(result->Action, action);
    EXPECT_EQ(result->Error, error);
    EXPECT_EQ(result->Position, position);
}

// The order of the members matters: player and workFile are both built from directory, which must
// therefore come first. Googletest makes a new fixture for each test, so hook counts and disk
// contents don't carry over from one test to the next.
class Transfers : public ::testing::Test {
  protected:
    fixtures::TestDirectory directory;
    fixtures::PlayerTestDisk player{directory};
    std::string workFile = directory.File("work");
};

TEST_F(Transfers, SectorZeroIsReadInOneBlockAndSavedWhole) {
    // Far longer than a sector, so a save that overwrote the start without cutting the file would
    // leave a tail and fail the comparison.
    fixtures::WriteFile(workFile, fixtures::PatternBytes(fixtures::MiB, 2)); // replaced
    platform::File held = player.Hold();
    fixtures::WriteRecorder recorder;
    Sector sectorZero{};
    EXPECT_FALSE(ReadFromPlayer(held, 0, sectorZero, SectorSize, player.CountingHook()));
    EXPECT_FALSE(SaveSectorZero(sectorZero, workFile));
    EXPECT_EQ(Bytes(sectorZero.begin(), sectorZero.end()), Slice(player.Original(), 0, 512));
    EXPECT_EQ(ReadFile(workFile), Slice(player.Original(), 0, 512));
    // The one call comes from the read; the save is given no hook.
    EXPECT_EQ(player.HookCalls(), 1);
    // One write of 512 bytes at position 0 is the saved work file. The record gives no file name,
    // so the comparison after it is what shows that the player's bytes did not change.
    EXPECT_EQ(recorder.Writes(), Blocks(0, 512, 1));
    EXPECT_EQ(Released(held, player), player.Original());
}

// The second case has the short block: 100,000 bytes are three blocks of 32,768, together 98,304,
// and a fourth of 1,696. The third starts 4,096 bytes before the Linux partition and reads across
// its border. The last has no length and must succeed without a hook call.
TEST_F(Transfers, ReadFromPlayerTakesBlocksWithAShortLastOne) {
    struct Case {
        std::int64_t position;
        std::int64_t length;
        std::int64_t blockSize;
        int blocks;
    };
    platform::File held = player.Hold();
    for (const Case& c : {Case{0, 512, SectorSize, 1}, Case{FirmwareOffset, 100000, 32768, 4},
                          Case{LinuxOffset - 4096, 3 * 4096, 4096, 3}, Case{4096, 0, 4096, 0}}) {
        SCOPED_TRACE(c.position);
        // The player counts hook calls over the whole test, so each case is measured by the
        // difference.
        const int callsBefore = player.HookCalls();
        Bytes into(static_cast<std::size_t>(c.length), 0);
        EXPECT_FALSE(ReadFromPlayer(held, c.position, into, c.blockSize, player.CountingHook()));
        EXPECT_EQ(into, Slice(player.Original(), c.position, c.length));
        EXPECT_EQ(player.HookCalls() - callsBefore, c.blocks);
        // With no blocks the hook isn't called, and the last values would still be those of the
        // case before.
        if (c.blocks > 0) {
            EXPECT_EQ(player.LastDone(), c.length);
            EXPECT_EQ(player.LastInAll(), c.length);
        }
    }
    EXPECT_EQ(Released(held, player), player.Original());
}

TEST_F(Transfers, DumpFirmwareAreaCopiesSevenMebibytesInto224Blocks) {
    // One mebibyte longer than the dump, so leftovers of the old file would show in the
    // comparison.
    fixtures::WriteFile(workFile, fixtures::PatternBytes(8 * fixtures::MiB, 5)); // replaced
    platform::File held = player.Hold();
    Bytes area(static_cast<std::size_t>(FirmwareDumpSize), 0);
    fixtures::WriteRecorder recorder;
    EXPECT_FALSE(DumpFirmwareArea(held, area, workFile, player.CountingHook()));
    const Bytes expected = Slice(player.Original(), FirmwareOffset, FirmwareDumpSize);
    EXPECT_EQ(area, expected);
    EXPECT_EQ(ReadFile(workFile), expected);
    // 7 MiB is 7,340,032 bytes, or 224 blocks of 32,768 with no remainder. The hook runs once per
    // block read; saving the area adds no calls, though it writes as many blocks.
    EXPECT_EQ(player.HookCalls(), 224);
    EXPECT_EQ(player.LastDone(), FirmwareDumpSize);
    EXPECT_EQ(player.LastInAll(), FirmwareDumpSize);
    EXPECT_EQ(recorder.Writes(), Blocks(0, TransferBlockSize, 224));
    EXPECT_EQ(Released(held, player), player.Original());
}

// Checks the dump from outside: an independent tool must accept the file and take from it the same
// system image that the test player was built with.
TEST_F(Transfers, TheDumpIsAVersion3FirmwareThatBootmergeSplits) {
    platform::File held = player.Hold();
    Bytes area(static_cast<std::size_t>(FirmwareDumpSize), 0);
    ASSERT_FALSE(DumpFirmwareArea(held, area, workFile));
    EXPECT_EQ(ReadBytes(workFile, 0x100, 4), Bytes({']', 'i', 'h', '['}));
    // The version is stored low byte first, so 3, 0 reads as 3.
    EXPECT_EQ(ReadBytes(workFile, 0x10A, 2), Bytes({3, 0}));
    const std::string extracted = directory.File("extracted");
    ASSERT_EQ(fixtures::Run(fixtures::Quoted(SORVEX_BOOTMERGE) + " -o " +
                            fixtures::Quoted(extracted) + " -e 0 " + fixtures::Quoted(workFile)),
              0);
    const Bytes system = fixtures::MadeUpSystemImage();
    // The extracted file has 0x200 bytes ahead of the system image, starting with this mark, so
    // the image is compared from 0x200 on.
    EXPECT_EQ(ReadBytes(extracted, 0, 4), Bytes({'!', 'A', 'T', 'A'}));
    EXPECT_EQ(ReadBytes(extracted, 0x200, static_cast<std::int64_t>(system.size())), system);
}

// The middle case is 100,352 bytes: three blocks of 32,768 make 98,304, and 2,048 remain, which is
// still four whole sectors. An empty span counts as success, with no write and no hook call.
TEST(WriteToPlayer, WritesTheBytesInBlocksWithAShortLastOne) {
    struct Case {
        std::int64_t length;
        std::int64_t position;
        std::int64_t blockSize;
        std::vector<WriteRecord> writes;
    };
    for (const Case& c : {Case{512, 0, 512, {{0, 512}}},
                          Case{100352,
                               FirmwareOffset,
                               TransferBlockSize,
                               {{FirmwareOffset, 32768},
                                {FirmwareOffset + 32768, 32768},
                                {FirmwareOffset + 65536, 32768},
                                {FirmwareOffset + 98304, 2048}}},
                          Case{0, FirmwareOffset, TransferBlockSize, {}}}) {
        SCOPED_TRACE(c.length);
        fixtures::MemoryTestDirectory directory; // a fresh player per case, without disk waits
        fixtures::PlayerTestDisk player{directory};
        const Bytes bytes = fixtures::PatternBytes(c.length, 6);
        platform::File held = player.Hold();
        fixtures::WriteRecorder recorder;

        EXPECT_FALSE(WriteToPlayer(held, c.position, bytes, c.blockSize, player.CountingHook()));
        // Compares the whole disk, so a byte changed outside the written range fails the test as
        // well.
        EXPECT_EQ(Released(held, player), player.OriginalWith(c.position, bytes));
        EXPECT_EQ(player.HookCalls(), static_cast<int>(c.writes.size()));
        EXPECT_EQ(recorder.Writes(), c.writes);
    }
}

TEST_F(Transfers, RefusedTransfersLeaveThePlayerUntouched) {
    const std::string missing = directory.File("missing");
    const std::string dump = directory.File("dump");
    const Bytes twoSectors = fixtures::PatternBytes(1024, 7);
    const auto installer = fixtures::MakeInstallerFile(directory.File("installer"));
    const std::int64_t length = installer.length;
    platform::File held = player.Hold();
    // One block less than the dump needs, though still a whole number of blocks: the size itself
    // is what gets refused.
    Bytes shortArea(static_cast<std::size_t>(FirmwareDumpSize - TransferBlockSize), 0);
    struct Case {
        const char* name;
        std::function<TransferResult()> transfer;
        TransferFailure expected;
    };
    using enum TransferSide;
    using enum TransferAction;
    // The lambdas run later, in the loop, so each call falls under its own recorder. They capture
    // by reference and rely on held, installer and the buffers outliving the vector. In the
    // expected failures, Position is where the transfer would have begun on the player, or -1 when
    // the file side is at fault.
    const std::vector<Case> cases{
        {"sector 0 reaching sector 1",
         [&] { return WriteToPlayer(held, 0, twoSectors, SectorSize); },
         {Player, Refused, OpenError::None, 0}},
        {"bytes reaching past the Linux partition",
         [&] { return WriteToPlayer(held, PlanEnd - SectorSize, twoSectors, SectorSize); },
         {Player, Refused, OpenError::None, PlanEnd - SectorSize}},
        {"bytes that are not whole sectors",
         [&] {
             // 1,000 bytes are one sector and 488 bytes more. The position is a valid one, so the
             // length alone is wrong.
             return WriteToPlayer(held, FirmwareOffset, std::span(twoSectors).first(1000),
                                  TransferBlockSize);
         },
         {Player, Refused, OpenError::None, FirmwareOffset}},
        {"range past the file's end",
         [&] {
             // Moved up by one sector but exactly as long as the partition, so the refusal can
             // come only from the end lying outside the file.
             return WriteRootImage(installer.path,
                                   {length - LinuxPartitionSize + 512, length + 512}, held);
         },
         {File, Refused, OpenError::None, -1}},
        {"range before the file's start",
         [&] {
             // Again of the partition's length, with just the start out of bounds.
             return WriteRootImage(installer.path, {-512, LinuxPartitionSize - 512}, held);
         },
         {File, Refused, OpenError::None, -1}},
        {"range longer than the Linux partition",
         [&] {
             // Lies within the file but is one sector longer than the partition. The player's side
             // is blamed this time, at the partition's start.
             return WriteRootImage(installer.path, {length - LinuxPartitionSize - 512, length},
                                   held);
         },
         {Player, Refused, OpenError::None, LinuxOffset}},
        {"missing installer",
         [&] {
             // The range would suit the real installer, which leaves the failed open as the fault
             // to report.
             return WriteRootImage(missing, {length - LinuxPartitionSize, length}, held);
         },
         {File, Open, OpenError::NotFound, -1}},
        {"firmware area of the wrong size",
         [&] { return DumpFirmwareArea(held, shortArea, dump); },
         {File, Refused, OpenError::None, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::WriteRecorder recorder;
        ExpectFailure(c.transfer(), c.expected.Side, c.expected.Action, c.expected.Error,
                      c.expected.Position);
        // A refusal has to come before the first write, not after some blocks have already gone
        // out.
        EXPECT_TRUE(recorder.Writes().empty());
    }
    // The area's size is checked before the work file is made, so a refused dump leaves no file
    // behind.
    EXPECT_FALSE(std::filesystem::exists(dump));
    EXPECT_EQ(Released(held, player), player.Original());
}

// Both images are written to the same player, one after the other. Each result is compared with
// the original disk plus that image alone, so remains of the English image under the Japanese one
// would fail the second case.
TEST_F(Transfers, WriteRootImageFillsTheLinuxPartitionExactly) {
    const auto installer = fixtures::MakeInstallerFile(directory.File("installer"));
    const std::int64_t length = installer.length;
    struct Case {
        const char* name;
        ImageRange range;
        // A reference, to avoid copying the large images; installer outlives the loop.
        const Bytes& image;
    };
    for (const Case& c :
         {Case{"English",
               {length - 2 * LinuxPartitionSize, length - LinuxPartitionSize},
               installer.english},
          Case{"Japanese", {length - LinuxPartitionSize, length}, installer.japanese}}) {
        SCOPED_TRACE(c.name);
        const int callsBefore = player.HookCalls();
        platform::File held = player.Hold();
        fixtures::WriteRecorder recorder;
        EXPECT_FALSE(WriteRootImage(installer.path, c.range, held, player.CountingHook()));
        EXPECT_EQ(Released(held, player), player.OriginalWith(LinuxOffset, c.image));
        // 1,004 blocks of 32,768 bytes and one of 2,048 make 32,901,120, the partition's length.
        // The last write below starts 2,048 bytes before PlanEnd and so ends right on it.
        EXPECT_EQ(player.HookCalls() - callsBefore, 1005);
        ASSERT_EQ(recorder.Writes().size(), 1005u);
        EXPECT_EQ(recorder.Writes().back(), (WriteRecord{PlanEnd - 2048, 2048}));
    }
}

// The installer's file is only read, shared with whoever else has it open: the system's loader
// while the installer runs from it (Windows), another copy of the installer that locks it (POSIX).
TEST_F(Transfers, WriteRootImageReadsAnInstallerThatOthersHaveOpen) {
    const auto installer = fixtures::MakeInstallerFile(directory.File("installer"));
    std::vector<std::pair<const char*, platform::OpenResult (*)(const std::string&)>> others{
        {"a reader", platform::OpenForSharedRead}};
#ifndef _WIN32
    // Left out on Windows, where an exclusive open shuts out other readers and the installer could
    // not be read at all. A POSIX lock does not stop a reader that doesn't ask for it.
    others.emplace_back("a reader holding a lock", platform::OpenForExclusiveRead);
#endif
    for (const auto& [name, open] : others) {
        SCOPED_TRACE(name);
        // Puts the original back before each opener. Without this, the second case would find the
        // first one's bytes in place and pass even if nothing were written.
        fixtures::WriteFile(player.Image(), player.Original());
        // Stays open until the end of the iteration, and so throughout the transfer.
        const platform::OpenResult other = open(installer.path);
        ASSERT_EQ(other.error, OpenError::None);
        platform::File held = player.Hold();
        // The last two blocks of the Japanese image are enough to show that it was read.
        const std::int64_t length = 2 * TransferBlockSize;
        // A range shorter than the partition is accepted; its bytes go to the partition's start
        // and what follows them stays as it was.
        EXPECT_FALSE(
            WriteRootImage(installer.path, {installer.length - length, installer.length}, held));
        EXPECT_EQ(Released(held, player),
                  player.OriginalWith(
                      LinuxOffset, Slice(installer.japanese, LinuxPartitionSize - length, length)));
    }
}

// One exclusive hold: while another program holds the player nothing can be had of it, and while
// the install holds it no other exclusive opener (a second installer among them) gets in.
TEST_F(Transfers, ThePlayerIsHeldByOneOpenerAtATime) {
    {
        // The braces end this hold before the next block takes its own.
        platform::OpenResult holder = platform::OpenForExclusiveRead(player.Image());
        ASSERT_EQ(holder.error, OpenError::None);
        fixtures::WriteRecorder recorder;
        const platform::OpenResult refused = HoldPlayer(player.Drive());
        EXPECT_EQ(refused.error, OpenError::Busy);
        EXPECT_FALSE(refused.file.IsOpen());
        EXPECT_TRUE(recorder.Writes().empty());
    }
    {
        platform::File held = player.Hold();
        // The openers here share one process with the holder, so the exclusion has to work between
        // separate opens and not merely between processes.
        EXPECT_EQ(HoldPlayer(player.Drive()).error, OpenError::Busy);
        EXPECT_EQ(platform::OpenForExclusiveRead(player.Image()).error, OpenError::Busy);
        EXPECT_EQ(
            platform::OpenForExclusiveWrite(player.Image(), platform::Creation::OpenExisting).error,
            OpenError::Busy);
        // The hold is still usable after the refused attempts.
        EXPECT_EQ(held.Length(), static_cast<std::int64_t>(player.Original().size()));
    }
    // Let go when its owner goes.
    EXPECT_EQ(HoldPlayer(player.Drive()).error, OpenError::None);
    // The hold taken in the line above was a temporary that ended with its statement, so the image
    // can be opened for reading again.
    EXPECT_EQ(ReadFile(player.Image()), player.Original());
}

TEST(TransfersOnShortDisks, AReadThatComesShortStopsWhereTheDiskEnds) {
    fixtures::TestDirectory directory;
    const std::string image = directory.File("drive0.img");
    const Bytes disk = fixtures::PatternBytes(4 * fixtures::MiB, 13);
    fixtures::WriteFile(image, disk);
    const std::string dump = directory.File("dump");
    {
        platform::OpenResult held = HoldPlayer(DriveAt(image));
        ASSERT_EQ(held.error, OpenError::None);
        Bytes area(static_cast<std::size_t>(FirmwareDumpSize), 0);
        // The 128th block starts at 32,256 + 127 * 32,768 = 4,193,792 and finds 512 bytes before
        // the disk ends at 4,194,304. The failure gives that end as its position, not the start of
        // the block.
        ExpectFailure(DumpFirmwareArea(held.file, area, dump), TransferSide::Player,
                      TransferAction::Read, OpenError::Other, 4 * fixtures::MiB);
        // 127 whole blocks fit between byte 32,256 and the disk's end; the 128th comes short and
        // is neither kept nor saved.
        const std::int64_t whole = 127 * TransferBlockSize;
        EXPECT_EQ(Slice(area, 0, whole), Slice(disk, FirmwareOffset, whole));
        // The area began as zeros, so zeros here show that the 512 bytes which did arrive were not
        // left in it.
        EXPECT_EQ(Slice(area, whole, FirmwareDumpSize - whole),
                  Bytes(static_cast<std::size_t>(FirmwareDumpSize - whole), 0));
        EXPECT_FALSE(std::filesystem::exists(dump));
    }

    // Too short for even one sector. The image can be rewritten because the hold on it ended with
    // the block above.
    fixtures::WriteFile(image, Bytes(100, 1));
    platform::OpenResult held = HoldPlayer(DriveAt(image));
    ASSERT_EQ(held.error, OpenError::None);
    Sector sectorZero{};
    ExpectFailure(ReadFromPlayer(held.file, 0, sectorZero, SectorSize), TransferSide::Player,
                  TransferAction::Read, OpenError::Other, 100);
    // As with the dump, the 100 bytes that could be read are not handed over.
    EXPECT_EQ(sectorZero, Sector{});
}

TEST(SaveToWorkFile, ReportsAWorkFileThatCannotBeMade) {
    fixtures::TestDirectory directory;
    // Whole sectors, as uncached writes need, with a short last block.
    const Bytes bytes = fixtures::PatternBytes(3 * TransferBlockSize + 512, 14);
    // The parent folder doesn't exist. The save must report that and not create the folder, as the
    // next check confirms.
    ExpectFailure(SaveToWorkFile(bytes, directory.File("missing/work")), TransferSide::File,
                  TransferAction::Open, OpenError::NotFound, -1);
    EXPECT_FALSE(std::filesystem::exists(directory.File("missing")));

    const std::string work = directory.File("work");
    fixtures::WriteRecorder recorder;
    EXPECT_FALSE(SaveToWorkFile(bytes, work));
    EXPECT_EQ(ReadFile(work), bytes);
    // Three blocks of 32,768 and one of 512. The assertion also keeps back() from being called on
    // an empty list.
    ASSERT_EQ(recorder.Writes().size(), 4u);
    EXPECT_EQ(recorder.Writes().back(), (WriteRecord{3 * TransferBlockSize, 512}));
}

// The length is exact and not rounded to sectors: 12,345 is no multiple of 512. A file that is
// absent gives -1, which no real length can be.
TEST(FileLengthOf, IsTheLengthOrMinusOne) {
    fixtures::TestDirectory directory;
    fixtures::WriteFile(directory.File("file"), Bytes(12345, 1));
    EXPECT_EQ(FileLengthOf(directory.File("file")), 12345);
    EXPECT_EQ(FileLengthOf(directory.File("absent")), -1);
}

} // namespace
} // namespace sorvex
