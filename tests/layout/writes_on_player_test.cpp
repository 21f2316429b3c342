// Every write of an installation on a simulated player, checked with tools we did not write:
// sfdisk reads the new table, fsck.fat finds the music partition clean, and nothing outside the
// plan has changed.
#include "disk/boot_sector_template.h"
#include "disk/disk_map.h"
#include "layout/boot_sector.h"
#include "player/find_player.h"
#include "player/transfers.h"
#include "tests/fixtures/player_test_disk.h"

#include <gtest/gtest.h>

namespace sorvex {
namespace {

using fixtures::Bytes;
using fixtures::Quoted;

// Carries out the reads and writes of an installation on a disk image, then compares the image
// with its original and lets outside programs judge it. The test reads sector 0, dumps the old
// firmware area, writes firmware and root image, and finishes with the boot sector built from the
// sector read at the start. Output runs one shell command, expects exit code 0 and returns what
// the command printed on both streams, which is how sfdisk and fsck.fat report back.
std::string Output(const std::string& commandLine, const std::string& outputPath) {
    EXPECT_EQ(fixtures::Run(commandLine + " >" + Quoted(outputPath) + " 2>&1"), 0) << commandLine;
    const Bytes output = fixtures::ReadFile(outputPath);
    return std::string(output.begin(), output.end());
}

TEST(WritesOnPlayer, KeepToThePlanAndLeaveTheMusicPartitionAlone) {
    fixtures::TestDirectory directory;
    fixtures::PlayerTestDisk player{directory};
    const fixtures::PlayerDiskSpec spec;
    const std::string dump = directory.File("dump");
    const Bytes firmware = fixtures::PatternBytes(2 * fixtures::MiB + 512, 31);
    const auto installer = fixtures::MakeInstallerFile(directory.File("installer"));

    {
        // One hold for every read and write, as an install does.
        platform::File held = player.Hold();
        Sector sectorZero{};
        // The transfer functions return something that is true on an error, hence ASSERT_FALSE; a
        // failed step ends the test, as the later ones build on it.
        ASSERT_FALSE(ReadFromPlayer(held, 0, sectorZero, SectorSize));
        fixtures::Bytes area(static_cast<std::size_t>(FirmwareDumpSize), 0);
        // Has to come before the first write, or the dump would hold new data instead of the
        // player's own.
        ASSERT_FALSE(DumpFirmwareArea(held, area, dump));
        ASSERT_FALSE(WriteToPlayer(held, FirmwareOffset, firmware, TransferBlockSize));
        ASSERT_FALSE(WriteRootImage(
            installer.path, {installer.length - LinuxPartitionSize, installer.length}, held));
        // Written last, so the player's old table stands until the data that the new one points to
        // is in place.
        ASSERT_FALSE(
            WriteToPlayer(held, 0, WithMusicPosition(BootSectorTemplate, sectorZero), SectorSize));
    }

    const Bytes now = fixtures::ReadFile(player.Image());
    const Bytes& before = player.Original();
    EXPECT_TRUE(std::equal(now.begin() + SectorSize, now.begin() + FirmwareOffset,
                           before.begin() + SectorSize))
        << "sectors 1 to 62";
    // This form of std::equal takes its length from the new image, so the original must be at
    // least as long. PlanEnd is 80325 * 512 = 41,126,400.
    EXPECT_TRUE(std::equal(now.begin() + PlanEnd, now.end(), before.begin() + PlanEnd))
        << "everything from byte 41,126,400 on";
    EXPECT_TRUE(std::equal(installer.japanese.begin(), installer.japanese.end(),
                           now.begin() + LinuxOffset));

    const std::string table =
        Output(SORVEX_SFDISK " --dump " + Quoted(player.Image()), directory.File("sfdisk"));
    const std::string image = player.Image();
    const std::string musicSectors = std::to_string(fixtures::MusicLength(spec) / 512);
    EXPECT_NE(table.find(image + "1 : start=          63, size=       16002, type=0, bootable"),
              std::string::npos)
        << table;
    // sfdisk pads numbers to 12 characters. Six spaces are written out here, so the music length
    // must have six digits; another disk size may need other padding.
    EXPECT_NE(table.find(image + "2 : start=       80325, size=      " + musicSectors +
                         ", type=b, bootable"),
              std::string::npos)
        << table;
    EXPECT_NE(table.find(image + "3 : start=       16065, size=       64260, type=83"),
              std::string::npos)
        << table;

    const std::string music = directory.File("music");
    // fsck.fat expects the file system at the start of its file, so the partition is cut out
    // first.
    fixtures::WriteFile(music, Bytes(now.begin() + fixtures::MusicOffset(spec), now.end()));
    Output(SORVEX_FSCK_FAT " -n " + Quoted(music), directory.File("fsck"));

    PlayerDrive found;
    EXPECT_EQ(FindPlayer(found), 0) << "the player is found again under its new boot sector";
}

} // namespace
} // namespace sorvex
