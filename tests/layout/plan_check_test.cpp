// The plan check on players whose tables fit and do not fit.
#include "disk/little_endian.h"
#include "layout/plan_check.h"
#include "tests/fixtures/player_disk.h"

#include <gtest/gtest.h>

namespace sorvex {
namespace {

TEST(CheckPlayerTable, AcceptsOnlyTablesThePlanFits) {
    constexpr std::int64_t disk = 4'000'000'000;
    constexpr std::uint32_t diskSectors = disk / 512;
    struct Case {
        const char* name;
        std::uint32_t firmwareFirst;
        std::uint32_t musicFirst;
        std::uint32_t musicCount;
        bool signature;
        std::int64_t diskSize;
        PlanMismatch expected;
    };
    const Case cases[] = {
        {"as shipped", 63, 80325, diskSectors - 80325, true, disk, PlanMismatch::None},
        {"music further out", 63, 100000, 5000, true, disk, PlanMismatch::None},
        {"no signature", 63, 80325, 5000, false, disk, PlanMismatch::NoBootSignature},
        {"firmware at 64", 64, 80325, 5000, true, disk, PlanMismatch::FirmwareNotAtSector63},
        {"music one sector early", 63, 80324, 5000, true, disk, PlanMismatch::MusicTooEarly},
        {"music past the end", 63, 80325, diskSectors - 80324, true, disk,
         PlanMismatch::MusicBeyondDisk},
        {"sum past 32 bits", 63, 0xFFFFFF00, 0x200, true, disk, PlanMismatch::MusicBeyondDisk},
        {"disk size unknown", 63, 80325, 5000, true, -1, PlanMismatch::DiskSizeUnknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::PlayerDiskSpec spec;
        spec.firmwareFirstSector = c.firmwareFirst;
        spec.musicFirstSector = c.musicFirst;
        spec.musicSectorCount = c.musicCount;
        const fixtures::Bytes own = fixtures::PlayerSectorZero(spec);
        Sector sector{};
        std::copy(own.begin(), own.end(), sector.begin());
        if (!c.signature) {
            sector[511] = 0;
        }
        EXPECT_EQ(CheckPlayerTable(sector, c.diskSize), c.expected);
        EXPECT_FALSE(PlanMismatchText(c.expected).empty());
    }
}

} // namespace
} // namespace sorvex
