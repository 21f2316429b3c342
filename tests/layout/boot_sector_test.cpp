// The new boot sector: the template with the player's own music position and nothing else of the
// player's sector.
#include "disk/boot_sector_template.h"
#include "disk/little_endian.h"
#include "layout/boot_sector.h"
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/player_disk.h"

#include <gtest/gtest.h>

namespace sorvex {
namespace {

using fixtures::Bytes;

Sector SectorOf(const Bytes& bytes) {
    Sector sector{};
    std::copy_n(bytes.begin(), sector.size(), sector.begin());
    return sector;
}

TEST(WithMusicPosition, TakesOnlyTheMusicPositionFromThePlayer) {
    struct Case {
        std::uint32_t musicFirst;
        std::uint32_t musicCount;
    };
    for (const Case& c : {Case{80325, 7903980}, Case{90000, 123456}}) {
        SCOPED_TRACE(c.musicFirst);
        fixtures::PlayerDiskSpec spec;
        spec.musicFirstSector = c.musicFirst;
        spec.musicSectorCount = c.musicCount;
        const Sector own = SectorOf(fixtures::PlayerSectorZero(spec));

        Sector expected = BootSectorTemplate;
        PutLe32(expected, 470, c.musicFirst);
        PutLe32(expected, 474, c.musicCount);
        EXPECT_EQ(WithMusicPosition(BootSectorTemplate, own), expected);
    }
}

// Every byte of the player's sector differs from the template's: only 470 to 477 may cross over.
TEST(WithMusicPosition, LeavesEveryOtherByteTheBootSectors) {
    Sector player = SectorOf(fixtures::PatternBytes(512, 3));
    for (std::size_t i = 0; i < player.size(); ++i) {
        if (player[i] == BootSectorTemplate[i]) {
            player[i] = static_cast<std::uint8_t>(~player[i]);
        }
    }
    const Sector merged = WithMusicPosition(BootSectorTemplate, player);
    for (std::size_t i = 0; i < merged.size(); ++i) {
        const bool music = i >= MusicPositionOffset && i < MusicPositionOffset + MusicPositionSize;
        EXPECT_EQ(merged[i], music ? player[i] : BootSectorTemplate[i]) << "byte " << i;
    }
}

} // namespace
} // namespace sorvex
