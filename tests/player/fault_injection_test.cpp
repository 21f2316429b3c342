// A write failure at every block of every transfer: the transfer reports the side and position of
// the failed write, has closed the file on the other side, keeps the player held, and has written
// nothing but the blocks before the failing one.
#include "disk/disk_map.h"
#include "platform/file.h"
#include "player/transfers.h"
#include "tests/fixtures/player_test_disk.h"
#include "tests/fixtures/write_recorder.h"

#include <gtest/gtest.h>

namespace sorvex {
namespace {

using fixtures::Bytes;

struct Transfer {
    const char* name;
    std::function<TransferResult(platform::File& player, const ProcessMessagesHook&)> run;
    std::string file; // the other side; empty for bytes from memory
    bool writesPlayer;
    std::int64_t destinationStart;
    std::int64_t blockSize;
    int blocks;
    // Hook calls for the reads of the player that come before any write.
    int readBlocks;
};

bool ExclusivelyOpenable(const std::string& path) {
    return platform::OpenForExclusiveWrite(path, platform::Creation::OpenExisting).error ==
           platform::OpenError::None;
}

class FaultAtEveryBlock : public ::testing::Test {
  protected:
    // Thousands of copies of the same blocks: kept in memory, where a write costs no disk wait.
    fixtures::MemoryTestDirectory directory;
    fixtures::PlayerTestDisk player{directory};
    std::string workFile = directory.File("work");
    Bytes firmware = fixtures::PatternBytes(586 * SectorSize, 21); // 10 blocks
    Bytes bootSector = fixtures::PatternBytes(SectorSize, 22);
    fixtures::InstallerFile installer = fixtures::MakeInstallerFile(directory.File("installer"));

    std::vector<Transfer> Transfers() {
        return {
            {"SaveSectorZero",
             [this](platform::File& held, const ProcessMessagesHook& hook) -> TransferResult {
                 Sector sectorZero{};
                 if (TransferResult failure =
                         ReadFromPlayer(held, 0, sectorZero, SectorSize, hook)) {
                     return failure;
                 }
                 return SaveSectorZero(sectorZero, workFile);
             },
             workFile, false, 0, SectorSize, 1, 1},
            {"DumpFirmwareArea",
             [this](platform::File& held, const ProcessMessagesHook& hook) {
                 Bytes area(static_cast<std::size_t>(FirmwareDumpSize), 0);
                 return DumpFirmwareArea(held, area, workFile, hook);
             },
             workFile, false, 0, TransferBlockSize, 224, 224},
            {"WriteToPlayer, a sector",
             [this](platform::File& held, const ProcessMessagesHook& hook) {
                 return WriteToPlayer(held, 0, bootSector, SectorSize, hook);
             },
             "", true, 0, SectorSize, 1, 0},
            {"WriteToPlayer, blocks",
             [this](platform::File& held, const ProcessMessagesHook& hook) {
                 return WriteToPlayer(held, FirmwareOffset, firmware, TransferBlockSize, hook);
             },
             "", true, FirmwareOffset, TransferBlockSize, 10, 0},
            {"WriteRootImage",
             [this](platform::File& held, const ProcessMessagesHook& hook) {
                 return WriteRootImage(installer.path,
                                       {installer.length - LinuxPartitionSize, installer.length},
                                       held, hook);
             },
             installer.path, true, LinuxOffset, TransferBlockSize, 1005, 0},
        };
    }
};

TEST_F(FaultAtEveryBlock, StopsCleanlyAndWritesOnlyTheBlocksBefore) {
    for (const Transfer& transfer : Transfers()) {
        SCOPED_TRACE(transfer.name);
        fixtures::WriteFile(player.Image(), player.Original());
        // One hold for every run of the transfer, as an install holds the player through all of
        // its transfers: a failed write does not let go of it.
        platform::File held = player.Hold();
        // Going up from block 0, what an earlier run wrote lies below the block under test, so
        // the player never needs restoring between runs.
        for (int failing = 0; failing < transfer.blocks; ++failing) {
            SCOPED_TRACE(failing);
            int hookCalls = 0;
            fixtures::WriteRecorder recorder(failing);
            const TransferResult result =
                transfer.run(held, [&](std::int64_t, std::int64_t) { ++hookCalls; });
            const std::int64_t failedAt = transfer.destinationStart + failing * transfer.blockSize;
            ASSERT_TRUE(result.has_value());
            ASSERT_EQ(result->Side,
                      transfer.writesPlayer ? TransferSide::Player : TransferSide::File);
            ASSERT_EQ(result->Action, TransferAction::Write);
            ASSERT_EQ(result->Position, failedAt);
            ASSERT_EQ(hookCalls, transfer.readBlocks + (transfer.writesPlayer ? failing : 0));
            const auto& writes = recorder.Writes();
            ASSERT_EQ(writes.size(), static_cast<std::size_t>(failing) + 1);
            for (int block = 0; block <= failing; ++block) {
                ASSERT_EQ(writes[static_cast<std::size_t>(block)].position,
                          transfer.destinationStart + block * transfer.blockSize);
            }
            ASSERT_TRUE(held.IsOpen());
            ASSERT_FALSE(ExclusivelyOpenable(player.Image())) << "the player was let go";
            ASSERT_TRUE(transfer.file.empty() || ExclusivelyOpenable(transfer.file));
            if (transfer.writesPlayer) {
                // Through the held handle: while it lives, Windows lets no other open read it.
                Bytes block(static_cast<std::size_t>(transfer.blockSize), 0);
                ASSERT_FALSE(ReadFromPlayer(held, failedAt, block, transfer.blockSize));
                ASSERT_EQ(block, Bytes(player.Original().begin() + failedAt,
                                       player.Original().begin() + failedAt + transfer.blockSize));
            } else {
                ASSERT_EQ(fixtures::SizeOf(transfer.file), failedAt);
            }
        }
        held = platform::File();
        EXPECT_TRUE(ExclusivelyOpenable(player.Image()));
        if (transfer.writesPlayer) {
            // After the last run everything before the last block is written, nothing after it.
            const std::int64_t lastBlock =
                transfer.destinationStart + (transfer.blocks - 1) * transfer.blockSize;
            const Bytes now = fixtures::ReadFile(player.Image());
            EXPECT_TRUE(std::equal(now.begin() + lastBlock, now.end(),
                                   player.Original().begin() + lastBlock));
            EXPECT_TRUE(std::equal(now.begin(), now.begin() + transfer.destinationStart,
                                   player.Original().begin()));
        }
    }
}

} // namespace
} // namespace sorvex
