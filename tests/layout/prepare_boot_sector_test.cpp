// Boot sector preparation: the template with the player's own music position, and an empty boot
// sector file whenever the player's own bytes could not be had.
#include "layout/boot_sector_template.h"
#include "layout/little_endian.h"
#include "layout/prepare_boot_sector.h"
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/player_disk.h"
#include "tests/fixtures/test_directory.h"

#include <gtest/gtest.h>

namespace sorvex {
namespace {

using fixtures::Bytes;

// Runs PrepareBootSector on small files in place of a player's disk and checks the two files it
// writes, the new boot sector and a copy of the player's sector 0. One test follows the music
// position from the player into the template; the other makes a read or a write fail. Template
// holds the template as Bytes, so it can be patched and compared with a whole file.
const Bytes Template(BootSectorTemplate.begin(), BootSectorTemplate.end());

// Both paths are plain strings, so a swapped call would still compile: the boot sector comes
// first.
WorkFiles Files(const std::string& bootSector, const std::string& sectorZero) {
    WorkFiles files;
    files.BootSectorPath = bootSector;
    files.SectorZeroPath = sectorZero;
    return files;
}

TEST(PrepareBootSector, TakesOnlyTheMusicPositionFromThePlayer) {
    struct Case {
        std::uint32_t musicFirst;
        std::uint32_t musicCount;
    };
    // The second pair differs in both numbers, so a fixed music position cannot pass both rounds.
    for (const Case& c : {Case{80325, 7903980}, Case{90000, 123456}}) {
        SCOPED_TRACE(c.musicFirst);
        fixtures::TestDirectory directory;
        // Only sector 0 is read, so the player's disk can stop there.
        const PlayerDrive drive{directory.File("drive0.img")};
        fixtures::PlayerDiskSpec spec;
        spec.musicFirstSector = c.musicFirst;
        spec.musicSectorCount = c.musicCount;
        const Bytes own = fixtures::PlayerSectorZero(spec);
        fixtures::WriteFile(drive.Path, own);
        const std::string bootSector = directory.File("boot");
        const std::string sectorZero = directory.File("zero");

        ASSERT_TRUE(PrepareBootSector(drive, Files(bootSector, sectorZero)));
        Bytes expected = Template;
        // Partition entries start at byte 446 and take 16 bytes each, so entry 2 is at 462, its
        // first sector at 462 + 8 = 470 and its length at 462 + 12 = 474.
        PutLe32(expected, 470, c.musicFirst);
        PutLe32(expected, 474, c.musicCount);
        EXPECT_EQ(fixtures::ReadFile(bootSector), expected);
        EXPECT_EQ(fixtures::ReadFile(sectorZero), own);
        EXPECT_EQ(fixtures::ReadFile(drive.Path), own);
    }
}

TEST(PrepareBootSector, FailsWithAnEmptyBootSectorWhenThePlayersBytesCannotBeHad) {
    fixtures::TestDirectory directory;
    const PlayerDrive player{directory.File("drive0.img")};
    fixtures::WriteFile(player.Path, fixtures::PlayerSectorZero({}));
    const PlayerDrive absent{directory.File("drive1.img")};
    const std::string bootSector = directory.File("boot");
    const std::string sectorZero = directory.File("zero");
    // The directory is never created, so no file in it can be opened for writing.
    const std::string nowhere = directory.File("missing/file");
    struct Case {
        const char* name;
        const PlayerDrive& drive;
        std::string sectorZeroPath;
    };
    for (const Case& c : {Case{"no player", absent, sectorZero},
                          Case{"sector copy cannot be written", player, nowhere}}) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(PrepareBootSector(c.drive, Files(bootSector, c.sectorZeroPath)));
        // In the second case the player's sector can be read, yet the boot sector must stay empty
        // because the copy was not saved.
        EXPECT_EQ(fixtures::SizeOf(bootSector), 0);
    }
    // The boot sector has nowhere to go here, so only the return value can report the failure.
    EXPECT_FALSE(PrepareBootSector(player, Files(nowhere, sectorZero)));
}

} // namespace
} // namespace sorvex
