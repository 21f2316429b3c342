// A write failure at every block of every transfer: the transfer returns 0, has closed both
// handles, and has written nothing but the blocks before the failing one.
#include "layout/disk_map.h"
#include "platform/file.h"
#include "player/transfers.h"
#include "tests/fixtures/player_test_disk.h"
#include "tests/fixtures/write_recorder.h"

#include <gtest/gtest.h>

namespace sorvex {
namespace {

using fixtures::Bytes;
using fixtures::ReadBytes;

struct Transfer {
    const char* name;
    std::function<int(const ProcessMessagesHook&)> run;
    std::string file; // the other side
    bool writesPlayer;
    std::int64_t destinationStart;
    std::int64_t blockSize;
    int blocks;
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
    std::string firmware = directory.File("firmware");
    std::string bootSector = directory.File("boot-sector");
    fixtures::InstallerFile installer = fixtures::MakeInstallerFile(directory.File("installer"));

    void SetUp() override {
        fixtures::WriteFile(firmware, fixtures::PatternBytes(300000, 21)); // 10 blocks
        fixtures::WriteFile(bootSector, fixtures::PatternBytes(512, 22));
    }

    std::vector<Transfer> Transfers() {
        const PlayerDrive drive = player.Drive();
        return {
            {"SaveSectorZero",
             [=, this](const ProcessMessagesHook& hook) {
                 return SaveSectorZero(drive, workFile, hook);
             },
             workFile, false, 0, SectorSize, 1},
            {"DumpFirmwareArea",
             [=, this](const ProcessMessagesHook& hook) {
                 return DumpFirmwareArea(drive, workFile, hook);
             },
             workFile, false, 0, TransferBlockSize, 224},
            {"WriteFileToPlayer 0",
             [=, this](const ProcessMessagesHook& hook) {
                 return WriteFileToPlayer(BootSectorFile, drive, bootSector, hook);
             },
             bootSector, true, 0, SectorSize, 1},
            {"WriteFileToPlayer 1",
             [=, this](const ProcessMessagesHook& hook) {
                 return WriteFileToPlayer(FirmwareFile, drive, firmware, hook);
             },
             firmware, true, FirmwareOffset, TransferBlockSize, 10},
            {"WriteRootImage",
             [=, this](const ProcessMessagesHook& hook) {
                 return WriteRootImage(installer.path,
                                       {installer.length - LinuxPartitionSize, installer.length},
                                       drive, hook);
             },
             installer.path, true, LinuxOffset, TransferBlockSize, 1005},
        };
    }
};

TEST_F(FaultAtEveryBlock, StopsCleanlyAndWritesOnlyTheBlocksBefore) {
    for (const Transfer& transfer : Transfers()) {
        SCOPED_TRACE(transfer.name);
        fixtures::WriteFile(player.Image(), player.Original());
        const std::string& destination = transfer.writesPlayer ? player.Image() : transfer.file;
        // Going up from block 0, what an earlier run wrote lies below the block under test, so
        // the player never needs restoring between runs.
        for (int failing = 0; failing < transfer.blocks; ++failing) {
            SCOPED_TRACE(failing);
            int hookCalls = 0;
            fixtures::WriteRecorder recorder(failing);
            ASSERT_EQ(transfer.run([&](std::int64_t, std::int64_t) { ++hookCalls; }), 0);
            ASSERT_EQ(hookCalls, failing);
            const auto& writes = recorder.Writes();
            ASSERT_EQ(writes.size(), static_cast<std::size_t>(failing) + 1);
            for (int block = 0; block <= failing; ++block) {
                ASSERT_EQ(writes[static_cast<std::size_t>(block)].position,
                          transfer.destinationStart + block * transfer.blockSize);
            }
            ASSERT_TRUE(ExclusivelyOpenable(player.Image()));
            ASSERT_TRUE(ExclusivelyOpenable(transfer.file));
            const std::int64_t failedAt = transfer.destinationStart + failing * transfer.blockSize;
            if (transfer.writesPlayer) {
                ASSERT_EQ(ReadBytes(destination, failedAt, transfer.blockSize),
                          Bytes(player.Original().begin() + failedAt,
                                player.Original().begin() + failedAt + transfer.blockSize));
            } else {
                ASSERT_EQ(fixtures::SizeOf(destination), failedAt);
            }
        }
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
