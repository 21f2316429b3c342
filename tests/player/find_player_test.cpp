// Detection over drive directories: each drive a small image, one that is refused to detection's
// open in the system's own way, one too short to read, a folder, a pipe; what it records of the
// player it finds; and a scan of the machine's own drives.
#include "disk/apple_partition_map.h"
#include "player/find_player.h"
#include "player/transfers.h"
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/environment.h"
#include "tests/fixtures/mac_formatted_disk.h"
#include "tests/fixtures/test_directory.h"
#include "tests/player/system_drives.h"

#include <chrono>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <list>

namespace sorvex {
namespace {

enum class Drive { Absent, Player, Plain, Capitals, Refused, Empty, Folder };

std::string DrivePath(const fixtures::TestDirectory& directory, std::size_t number) {
    return directory.File("drive" + std::to_string(number) + ".img");
}

// What keeps a drive refused lives in holders.
void MakeDrive(const std::string& path, Drive kind, std::list<std::shared_ptr<void>>& holders) {
    fixtures::Bytes sector = fixtures::PatternBytes(512, 5);
    switch (kind) {
    case Drive::Absent:
        return;
    case Drive::Player:
        std::copy_n("iPod", 4, sector.begin() + 71);
        break;
    case Drive::Plain:
        break;
    case Drive::Capitals:
        std::copy_n("IPOD", 4, sector.begin() + 71);
        break;
    case Drive::Refused:
        holders.push_back(fixtures::MakeRefusedDrive(path));
        return;
    case Drive::Empty:
        sector.clear();
        break;
    case Drive::Folder:
        std::filesystem::create_directory(path);
        return;
    }
    fixtures::WriteFile(path, sector);
}

struct Case {
    const char* name;
    std::vector<Drive> drives;
    int expected;
    const char* lastPath;
};

TEST(FindPlayer, ScansDriveNumbersUpToTheFirstMissingOne) {
    const std::vector<Case> cases{
        {"no player", {Drive::Plain, Drive::Plain}, -1, "drive2.img"},
        {"player at 0", {Drive::Player, Drive::Plain}, 0, "drive0.img"},
        {"player behind a gap",
         {Drive::Plain, Drive::Plain, Drive::Absent, Drive::Player},
         -1,
         "drive2.img"},
        {"capitals", {Drive::Capitals}, -1, "drive1.img"},
        {"failing drives passed over",
         {Drive::Refused, Drive::Empty, Drive::Folder, Drive::Plain, Drive::Player},
         4,
         "drive4.img"},
        {"27 drives, none a player", std::vector<Drive>(27, Drive::Plain), -1, "drive26.img"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::TestDirectory directory;
        std::list<std::shared_ptr<void>> holders;
        for (std::size_t number = 0; number < c.drives.size(); ++number) {
            MakeDrive(DrivePath(directory, number), c.drives[number], holders);
        }
        fixtures::ScopedVariable drives("SORVEX_DRIVE_DIR", directory.Path());
        PlayerDrive drive;
        EXPECT_EQ(FindPlayer(drive), c.expected);
        EXPECT_EQ(drive.Path, directory.File(c.lastPath));
    }
}

TEST(FindPlayer, FindsAPlayerThatMovedToAnotherNumberOnTheNextRun) {
    fixtures::TestDirectory directory;
    std::list<std::shared_ptr<void>> holders;
    MakeDrive(DrivePath(directory, 0), Drive::Player, holders);
    fixtures::ScopedVariable drives("SORVEX_DRIVE_DIR", directory.Path());
    PlayerDrive first;
    ASSERT_EQ(FindPlayer(first), 0);

    std::filesystem::rename(DrivePath(directory, 0), DrivePath(directory, 2));
    MakeDrive(DrivePath(directory, 0), Drive::Plain, holders);
    MakeDrive(DrivePath(directory, 1), Drive::Plain, holders);
    PlayerDrive second;
    EXPECT_EQ(FindPlayer(second), 2);
    EXPECT_EQ(second.Path, DrivePath(directory, 2));
}

// What an install later makes sure of: the disk behind the path, its length and its first sector.
TEST(FindPlayer, RecordsTheDiskItFound) {
    fixtures::TestDirectory directory;
    std::list<std::shared_ptr<void>> holders;
    MakeDrive(DrivePath(directory, 0), Drive::Plain, holders);
    MakeDrive(DrivePath(directory, 1), Drive::Player, holders);
    const fixtures::Bytes sector = fixtures::ReadFile(DrivePath(directory, 1));
    fixtures::WriteBytes(DrivePath(directory, 1), 4096, fixtures::PatternBytes(1000, 6));
    fixtures::ScopedVariable drives("SORVEX_DRIVE_DIR", directory.Path());
    PlayerDrive drive;
    ASSERT_EQ(FindPlayer(drive), 1);
    EXPECT_EQ(drive.Length, 5096);
    EXPECT_EQ(fixtures::Bytes(drive.SectorZero.begin(), drive.SectorZero.end()), sector);
    {
        platform::OpenResult held = HoldPlayer(drive);
        ASSERT_EQ(held.error, platform::OpenError::None);
        EXPECT_EQ(held.file.Identity(), drive.Identity);
    }

    // Another file with the same bytes is another disk.
    std::filesystem::copy_file(DrivePath(directory, 1), directory.File("copy.img"));
    PlayerDrive copy;
    copy.Path = directory.File("copy.img");
    platform::OpenResult other = HoldPlayer(copy);
    ASSERT_EQ(other.error, platform::OpenError::None);
    EXPECT_NE(other.file.Identity(), drive.Identity);
}

// A pipe among the drives would hold an open for reading until some writer came. Should the scan
// wait, the test becomes that writer so that it ends, and fails.
TEST(FindPlayer, PassesOverAPipeWithoutWaitingForIt) {
    using namespace std::chrono_literals;
    fixtures::TestDirectory directory;
    const std::string fifo = DrivePath(directory, 0);
    if (!fixtures::MakePipe(fifo)) {
        GTEST_SKIP() << "this system keeps no pipes among files";
    }
    std::list<std::shared_ptr<void>> holders;
    MakeDrive(DrivePath(directory, 1), Drive::Player, holders);
    fixtures::ScopedVariable drives("SORVEX_DRIVE_DIR", directory.Path());
    PlayerDrive drive;
    bool drivesRefused = true;
    std::future<int> scan =
        std::async(std::launch::async, [&] { return FindPlayer(drive, drivesRefused); });
    bool waited = false;
    while (scan.wait_for(waited ? 100ms : 10s) == std::future_status::timeout) {
        waited = true;
        fixtures::OpenPipeForWriting(fifo);
    }
    EXPECT_FALSE(waited) << "the scan waited on the pipe";
    EXPECT_EQ(scan.get(), 1);
    EXPECT_EQ(drive.Path, DrivePath(directory, 1));
    EXPECT_FALSE(drivesRefused) << "a pipe is not a drive refused for lack of rights";
}

// A player that a Mac formatted has no PC table to rewrite: the search names it apart from the
// players, and passes over any other disk that a Mac formatted.
TEST(FindPlayers, NamesAPlayerThatAMacFormattedApartFromThePlayers) {
    fixtures::TestDirectory directory;
    std::list<std::shared_ptr<void>> holders;
    fixtures::WriteFile(DrivePath(directory, 0), fixtures::MacFormattedDisk(false));
    fixtures::WriteFile(DrivePath(directory, 1), fixtures::MacFormattedDisk(true));
    MakeDrive(DrivePath(directory, 2), Drive::Player, holders);
    fixtures::ScopedVariable drives("SORVEX_DRIVE_DIR", directory.Path());
    PlayerSearchNotes notes;
    const std::vector<PlayerDrive> players = FindPlayers(notes);
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(players.front().Path, DrivePath(directory, 2));
    EXPECT_EQ(notes.MacFormatted, std::vector<std::string>{DrivePath(directory, 1)});
}

TEST(MacFormattedPlayer, IsToldByItsMapAndTheFirmwarePartitionInIt) {
    const auto cut = [](fixtures::Bytes bytes, std::size_t length) {
        bytes.resize(length);
        return bytes;
    };
    fixtures::Bytes noPm = fixtures::MacFormattedDisk(true);
    noPm[512] = 'X';
    fixtures::Bytes oddBlock = fixtures::MacFormattedDisk(true);
    oddBlock[3] = 7;
    const struct {
        const char* name;
        fixtures::Bytes start;
        bool player;
    } cases[] = {
        {"the player's map", fixtures::MacFormattedDisk(true), true},
        {"blocks of 2048", fixtures::MacFormattedDisk(true, 2048), true},
        {"a block size that is none is read as 512", oddBlock, true},
        {"another Mac disk", fixtures::MacFormattedDisk(false), false},
        {"no map after the descriptor", noPm, false},
        {"the firmware's entry cut off", cut(fixtures::MacFormattedDisk(true), 1024), false},
        {"a PC table", fixtures::PatternBytes(MacMapBytes, 3), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::span<const std::uint8_t> start(c.start.data(),
                                                  std::min(c.start.size(), MacMapBytes));
        EXPECT_EQ(IsMacFormattedPlayer(start), c.player);
    }
}

// A scan of the real drive paths passes over a drive that fails its reads, without a player and
// without touching it.
TEST(FindPlayer, ScansTheSystemsOwnDrivesWithoutADriveDirectory) {
    const std::optional<fixtures::SystemDrives> system = fixtures::KnownSystemDrives();
    if (!system) {
        GTEST_SKIP() << "nothing is known of this machine's drives";
    }
    fixtures::ScopedVariable drives("SORVEX_DRIVE_DIR", "");
    PlayerDrive drive;
    EXPECT_EQ(FindPlayer(drive), -1);
    EXPECT_TRUE(drive.Path.starts_with(system->PathPrefix)) << drive.Path;
    EXPECT_NE(drive.Path, system->FailsEveryRead) << "the scan went past it";
}

} // namespace
} // namespace sorvex
