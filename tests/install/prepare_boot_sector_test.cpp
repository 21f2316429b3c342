// Boot sector preparation through the work files: the template with the player's own music
// position, the player's sector saved beside it, and an empty boot sector file, with the file to
// blame, whenever either work file cannot be written.
#include "disk/boot_sector_template.h"
#include "disk/little_endian.h"
#include "install/prepare_boot_sector.h"
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/player_disk.h"
#include "tests/fixtures/test_directory.h"

#include <gtest/gtest.h>

namespace sorvex {
namespace {

using fixtures::Bytes;

const Bytes Template(BootSectorTemplate.begin(), BootSectorTemplate.end());

WorkFiles Files(const std::string& bootSector, const std::string& sectorZero) {
    WorkFiles files;
    files.BootSectorPath = bootSector;
    files.SectorZeroPath = sectorZero;
    return files;
}

Sector SectorOf(const Bytes& bytes) {
    Sector sector{};
    std::copy_n(bytes.begin(), sector.size(), sector.begin());
    return sector;
}

TEST(PrepareBootSector, TakesOnlyTheMusicPositionFromThePlayer) {
    struct Case {
        std::uint32_t musicFirst;
        std::uint32_t musicCount;
    };
    for (const Case& c : {Case{80325, 7903980}, Case{90000, 123456}}) {
        SCOPED_TRACE(c.musicFirst);
        fixtures::TestDirectory directory;
        fixtures::PlayerDiskSpec spec;
        spec.musicFirstSector = c.musicFirst;
        spec.musicSectorCount = c.musicCount;
        const Bytes own = fixtures::PlayerSectorZero(spec);
        const std::string bootSector = directory.File("boot");
        const std::string sectorZero = directory.File("zero");
        fixtures::WriteFile(bootSector, fixtures::PatternBytes(5000, 4)); // replaced

        const BootSectorPreparation prepared =
            PrepareBootSector(SectorOf(own), Files(bootSector, sectorZero));
        ASSERT_TRUE(prepared.Prepared);
        EXPECT_EQ(prepared.FailedPath, "");
        Bytes expected = Template;
        PutLe32(expected, 470, c.musicFirst);
        PutLe32(expected, 474, c.musicCount);
        EXPECT_EQ(fixtures::ReadFile(bootSector), expected);
        EXPECT_EQ(fixtures::ReadFile(sectorZero), own);
    }
}

TEST(PrepareBootSector, FailsWithAnEmptyBootSectorWhenAWorkFileCannotBeWritten) {
    fixtures::TestDirectory directory;
    const Sector own = SectorOf(fixtures::PlayerSectorZero({}));
    const std::string bootSector = directory.File("boot");
    const std::string sectorZero = directory.File("zero");
    const std::string nowhere = directory.File("missing/file");

    // The template is out by then: it must not stay behind in place of the player's position.
    const BootSectorPreparation unsaved = PrepareBootSector(own, Files(bootSector, nowhere));
    EXPECT_FALSE(unsaved.Prepared);
    EXPECT_EQ(unsaved.FailedPath, nowhere);
    EXPECT_EQ(unsaved.Error, platform::OpenError::NotFound);
    EXPECT_EQ(fixtures::SizeOf(bootSector), 0);

    const BootSectorPreparation unwritten = PrepareBootSector(own, Files(nowhere, sectorZero));
    EXPECT_FALSE(unwritten.Prepared);
    EXPECT_EQ(unwritten.FailedPath, nowhere);
}

} // namespace
} // namespace sorvex
