// Detection over drive directories: each drive a small image, a link that refuses to open, or a
// directory that opens but cannot be read.
#include "player/find_player.h"
#include "tests/fixtures/environment.h"
#include "tests/fixtures/player_disk.h"
#include "tests/fixtures/test_directory.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace sorvex {
namespace {

enum class Drive { Absent, Player, Plain, Capitals, RefusesToOpen, Unreadable };

void MakeDrive(const fixtures::TestDirectory& directory, int number, Drive kind) {
    const std::string path = directory.File("drive" + std::to_string(number) + ".img");
    fixtures::Bytes sector = fixtures::PlayerSectorZero({});
    switch (kind) {
    case Drive::Absent:
        return;
    case Drive::Player:
        break;
    case Drive::Plain:
        std::fill(sector.begin() + 71, sector.begin() + 75, std::uint8_t{0});
        break;
    case Drive::Capitals:
        std::copy_n("IPOD", 4, sector.begin() + 71);
        break;
    case Drive::RefusesToOpen:
        std::filesystem::create_symlink(path, path); // every open fails with a link loop
        return;
    case Drive::Unreadable:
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
    const std::vector<Drive> allPlain(27, Drive::Plain);
    const std::vector<Case> cases{
        {"no player", {Drive::Plain, Drive::Plain}, -1, "drive2.img"},
        {"player at 0", {Drive::Player, Drive::Plain}, 0, "drive0.img"},
        {"player behind a gap",
         {Drive::Plain, Drive::Plain, Drive::Absent, Drive::Player},
         -1,
         "drive2.img"},
        {"capitals", {Drive::Capitals}, -1, "drive1.img"},
        {"failing drives passed over",
         {Drive::RefusesToOpen, Drive::Unreadable, Drive::Plain, Drive::Player},
         3,
         "drive3.img"},
        {"27 drives, none a player", allPlain, -1, "drive26.img"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::TestDirectory directory;
        for (std::size_t number = 0; number < c.drives.size(); ++number) {
            MakeDrive(directory, static_cast<int>(number), c.drives[number]);
        }
        fixtures::ScopedVariable drives("SORVEX_DRIVE_DIR", directory.Path());
        PlayerDrive drive;
        EXPECT_EQ(FindPlayer(drive), c.expected);
        EXPECT_EQ(drive.Path, directory.File(c.lastPath));
    }
}

TEST(FindPlayer, FindsAPlayerThatMovedToAnotherNumberOnTheNextRun) {
    fixtures::TestDirectory directory;
    MakeDrive(directory, 0, Drive::Player);
    fixtures::ScopedVariable drives("SORVEX_DRIVE_DIR", directory.Path());
    PlayerDrive first;
    ASSERT_EQ(FindPlayer(first), 0);

    std::filesystem::rename(directory.File("drive0.img"), directory.File("drive2.img"));
    MakeDrive(directory, 0, Drive::Plain);
    MakeDrive(directory, 1, Drive::Plain);
    PlayerDrive second;
    EXPECT_EQ(FindPlayer(second), 2);
    EXPECT_EQ(second.Path, directory.File("drive2.img"));
}

} // namespace
} // namespace sorvex
