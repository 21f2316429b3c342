// Detection on Windows, run under Wine: over drive directories, with drives that another program
// holds exclusively or that are too short to read; and over the system's own physical drives.
#include "platform/file.h"
#include "player/find_player.h"
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/environment.h"
#include "tests/fixtures/test_directory.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <list>

namespace sorvex {
namespace {

// Each kind is the state of one drive number in a case. Absent makes no file, which is where a
// scan ends; Empty and Folder exist but yield no sector; Capitals differs from Player only in the
// case of four letters; HeldByAnother carries the player's own bytes, so nothing but the refused
// open can make the scan pass it by.
enum class Drive { Absent, Player, Plain, Capitals, HeldByAnother, Empty, Folder };

std::string DrivePath(const fixtures::TestDirectory& directory, std::size_t number) {
    return directory.File("drive" + std::to_string(number) + ".img");
}

// Writes one pattern sector, altered to suit the kind. For HeldByAnother the hold is left to the
// caller: the file must exist before it can be held, and the hold must outlast this call.
void MakeDrive(const std::string& path, Drive kind) {
    fixtures::Bytes sector = fixtures::PatternBytes(512, 5);
    switch (kind) {
    case Drive::Absent:
        return;
    case Drive::Player:
    case Drive::HeldByAnother:
        std::copy_n("iPod", 4, sector.begin() + 71);
        break;
    case Drive::Plain:
        break;
    case Drive::Capitals:
        std::copy_n("IPOD", 4, sector.begin() + 71);
        break;
    case Drive::Empty:
        sector.clear();
        break;
    case Drive::Folder:
        std::filesystem::create_directory(path);
        return;
    }
    fixtures::WriteFile(path, sector);
}

// expected is the number FindPlayer returns, or -1. lastPath is what the scan leaves in the
// PlayerDrive: the player's path, or else the last one tried. Two plain drives leave drive2.img,
// the first absent number; 27 of them leave drive26.img, so number 27 is not tried.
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
         {Drive::HeldByAnother, Drive::Empty, Drive::Folder, Drive::Player},
         3,
         "drive3.img"},
        {"27 drives, none a player", std::vector<Drive>(27, Drive::Plain), -1, "drive26.img"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::TestDirectory directory;
        // Declared after directory and so destroyed before it: the held files are closed by the
        // time the directory object goes.
        std::list<platform::OpenResult> holders;
        for (std::size_t number = 0; number < c.drives.size(); ++number) {
            MakeDrive(DrivePath(directory, number), c.drives[number]);
            if (c.drives[number] == Drive::HeldByAnother) {
                holders.push_back(platform::OpenForExclusiveRead(DrivePath(directory, number)));
                ASSERT_EQ(holders.back().error, platform::OpenError::None);
            }
        }
        fixtures::ScopedVariable drives("SORVEX_DRIVE_DIR", directory.Path());
        PlayerDrive drive;
        EXPECT_EQ(FindPlayer(drive), c.expected);
        EXPECT_EQ(drive.Path, directory.File(c.lastPath));
    }
}

// Wine's first physical drive opens and then fails every read; a scan of the real drive paths
// passes over it without a player and without touching it.
TEST(FindPlayer, ScansTheSystemsPhysicalDrivesWithoutADriveDirectory) {
    fixtures::ScopedVariable drives("SORVEX_DRIVE_DIR", "");
    PlayerDrive drive;
    EXPECT_EQ(FindPlayer(drive), -1);
    // The number is left open, since it depends on how many drives the machine has.
    EXPECT_TRUE(drive.Path.starts_with("\\\\.\\PHYSICALDRIVE")) << drive.Path;
    EXPECT_NE(drive.Path, "\\\\.\\PHYSICALDRIVE0") << "the scan went past drive 0";
}

} // namespace
} // namespace sorvex
