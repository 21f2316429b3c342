// The plan check on players whose tables fit and do not fit.
#include "disk/boot_sector_template.h"
#include "disk/disk_map.h"
#include "disk/little_endian.h"
#include "layout/boot_sector.h"
#include "layout/plan_check.h"
#include "tests/fixtures/player_disk.h"

#include <gtest/gtest.h>
#include <string>

namespace sorvex {
namespace {

// Feeds hand-built boot sectors to CheckPlayerTable and compares the PlanMismatch it returns and
// the sentence PlanMismatchText makes of it. PlayerSector gives the player's own table,
// ReinstalledSector the table after an install, and SetEntry alters single entries of either. The
// first test tries the limits for the firmware and music positions, the second the tables that
// must pass, the third those whose partitions would suffer, and the last pins the wording. The
// tests share only constants and helper functions, so they can run in any order.
TEST(CheckPlayerTable, AcceptsOnlyTablesThePlanFits) {
    constexpr std::int64_t disk = 4'000'000'000;
    // 4,000,000,000 / 512 is exactly 7,812,500, so music from 80325 with 7,732,175 sectors ends
    // with the last sector of the disk.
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
    // Several cases sit one sector from a limit: music at 80325 passes and at 80324 is too early,
    // and one sector more than the count that fills the disk is past the end. In the 32-bit case
    // 0xFFFFFF00 + 0x200 would wrap to 0x100 and seem to end well inside the disk, so a plain
    // 32-bit sum would not do. A size of -1 stands for a disk whose size is not known.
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
        // std::copy does not look at the end of its target, so the fixture's bytes must be no
        // longer than a Sector.
        std::copy(own.begin(), own.end(), sector.begin());
        if (!c.signature) {
            // A boot sector ends in 0x55 0xAA. This clears the second byte, and the test of
            // refused tables clears the first, so between them the check has to look at both.
            sector[511] = 0;
        }
        EXPECT_EQ(CheckPlayerTable(sector, c.diskSize), c.expected);
        EXPECT_FALSE(PlanMismatchText(c.expected).empty());
    }
}

// The fields of a partition entry that the cases vary. Position and length are in sectors, not
// bytes.
struct EntryBytes {
    std::uint8_t type;
    std::uint32_t firstSector;
    std::uint32_t sectorCount;
};

// Entries count from 1, as in the mismatch texts. The entry's other bytes, such as its boot flag,
// keep what the base sector had, so a case differs from its base only in these fields.
void SetEntry(Sector& sector, int entry, EntryBytes bytes) {
    const std::size_t at = PartitionEntryOffset(entry);
    sector[at + EntryType] = bytes.type;
    PutLe32(sector, at + EntryFirstSector, bytes.firstSector);
    PutLe32(sector, at + EntrySectorCount, bytes.sectorCount);
}

Sector PlayerSector(const fixtures::PlayerDiskSpec& spec = {}) {
    const fixtures::Bytes own = fixtures::PlayerSectorZero(spec);
    Sector sector{};
    std::copy(own.begin(), own.end(), sector.begin());
    return sector;
}

// The table that an earlier install left: the template with the player's own music entry.
Sector ReinstalledSector() {
    return WithMusicPosition(BootSectorTemplate, PlayerSector());
}

// Taken from the fixture's default, so that the size given to the check and the table from
// PlayerSector describe the same disk.
constexpr std::int64_t TestDiskSize = fixtures::PlayerDiskSpec{}.size;
// Sector counts are 32 bits wide, so the disk must stay below 2 TiB for this to hold its size.
constexpr std::uint32_t TestDiskSectors = TestDiskSize / 512;
// Ends exactly where the music may begin at the earliest: 16065 + 64260 = 80325. The refused cases
// show that a third entry differing in type, start or length is taken for somebody else's
// partition.
constexpr EntryBytes OurLinux = {0x83, 16065, 64260};
constexpr EntryBytes Unused = {0, 0, 0};

// A reinstall has its third entry in use, so the check must tell the installer's own Linux
// partition from a foreign one, or nobody could install twice.
TEST(CheckPlayerTable, AcceptsThePlayersOwnTableAndOneAnEarlierInstallLeft) {
    struct Case {
        const char* name;
        Sector sector;
    };
    Sector lbaMusic = PlayerSector();
    SetEntry(lbaMusic, 2, {0x0C, 80325, TestDiskSectors - 80325});
    fixtures::PlayerDiskSpec furtherOut;
    furtherOut.musicFirstSector = 90000;
    // Music at 90000 leaves 9,675 sectors free behind the Linux partition, which ends at 80325.
    // Such a gap is no mismatch.
    const Sector musicFurtherOut = WithMusicPosition(BootSectorTemplate, PlayerSector(furtherOut));
    const Case cases[] = {
        {"the player's own table", PlayerSector()},
        {"a reinstall", ReinstalledSector()},
        {"music as FAT32 with LBA", lbaMusic},
        {"a reinstall with the music further out", musicFurtherOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckPlayerTable(c.sector, TestDiskSize), PlanMismatch::None);
        // With no mismatch there is no entry to name, so the form that takes the sector must add
        // nothing.
        EXPECT_EQ(PlanMismatchText(PlanMismatch::None, c.sector),
                  PlanMismatchText(PlanMismatch::None));
    }
}

// Every case copies a base table, overwrites some entries and expects one mismatch, with the
// detail that points to the entry concerned. The last group carries two faults per case, which
// holds the order of the rules in place: moving a rule in the check changes the mismatch that is
// named.
TEST(CheckPlayerTable, RefusesTablesWhoseOtherPartitionsTheNewTableWouldLose) {
    struct Change {
        int entry;
        EntryBytes bytes;
    };
    struct Case {
        const char* name;
        Sector base;
        std::vector<Change> changes;
        PlanMismatch expected;
        const char* detail; // a part of the text with the player's own details
    };
    const Sector player = PlayerSector();
    const Sector reinstalled = ReinstalledSector();
    // An extended type is refused in whichever entry it stands, even with no sectors. A third
    // entry counts as used when either its type or its length is set. Firmware of 80262 sectors
    // ends at 63 + 80262 = 80325 and just touches the music, so on a reinstalled table it collides
    // with entry 3 only; 80263 reaches one sector into the music. In the same way 63 + 16003 =
    // 16066 is one sector into Linux at 16065.
    const Case cases[] = {
        {"an extended partition in entry 3",
         player,
         {{3, {0x05, 200000, 1000}}},
         PlanMismatch::ExtendedPartition,
         "(entry 3, type 0x05)"},
        {"an LBA extended partition in entry 4",
         player,
         {{4, {0x0F, 200000, 1000}}},
         PlanMismatch::ExtendedPartition,
         "(entry 4, type 0x0F)"},
        {"a Linux extended partition in entry 3",
         player,
         {{3, {0x85, 0, 0}}},
         PlanMismatch::ExtendedPartition,
         "(entry 3, type 0x85)"},
        {"the music partition is an extended one",
         player,
         {{2, {0x05, 80325, TestDiskSectors - 80325}}},
         PlanMismatch::ExtendedPartition,
         "(entry 2, type 0x05)"},
        {"the firmware partition is an extended one",
         player,
         {{1, {0x0F, 63, 80262}}},
         PlanMismatch::ExtendedPartition,
         "(entry 1, type 0x0F)"},
        {"music on NTFS",
         player,
         {{2, {0x07, 80325, TestDiskSectors - 80325}}},
         PlanMismatch::MusicNotFat,
         "(type 0x07)"},
        {"music on FAT16",
         player,
         {{2, {0x06, 80325, TestDiskSectors - 80325}}},
         PlanMismatch::MusicNotFat,
         "(type 0x06)"},
        {"no type on the music partition",
         player,
         {{2, {0x00, 80325, TestDiskSectors - 80325}}},
         PlanMismatch::MusicNotFat,
         "(type 0x00)"},
        {"a Linux partition a sector short",
         player,
         {{3, {0x83, 16065, 64259}}},
         PlanMismatch::ExtraPartition,
         "third partition (type 0x83)"},
        {"a Linux partition a sector late",
         player,
         {{3, {0x83, 16066, 64260}}},
         PlanMismatch::ExtraPartition,
         "third partition (type 0x83)"},
        {"the Linux place under another type",
         player,
         {{3, {0x82, 16065, 64260}}},
         PlanMismatch::ExtraPartition,
         "third partition (type 0x82)"},
        {"a third entry with sectors but no type",
         player,
         {{3, {0x00, 100000, 10}}},
         PlanMismatch::ExtraPartition,
         "third partition (type 0x00)"},
        {"a third entry with a type but no sectors",
         player,
         {{3, {0x83, 0, 0}}},
         PlanMismatch::ExtraPartition,
         "third partition (type 0x83)"},
        {"a fourth partition",
         player,
         {{4, {0x07, 100000, 10}}},
         PlanMismatch::ExtraPartition,
         "fourth partition (type 0x07)"},
        {"our Linux partition in entry 4",
         player,
         {{4, OurLinux}},
         PlanMismatch::ExtraPartition,
         "fourth partition (type 0x83)"},
        {"a reinstall with a fourth partition",
         reinstalled,
         {{4, {0x0B, 200000, 10}}},
         PlanMismatch::ExtraPartition,
         "fourth partition (type 0x0B)"},
        {"the firmware partition reaches into the music",
         player,
         {{1, {0x00, 63, 80263}}},
         PlanMismatch::PartitionsOverlap,
         "(entries 1 and 2)"},
        {"a reinstall whose firmware partition was not shrunk",
         reinstalled,
         {{1, {0x00, 63, 80262}}},
         PlanMismatch::PartitionsOverlap,
         "(entries 1 and 3)"},
        {"the firmware partition one sector into Linux",
         reinstalled,
         {{1, {0x00, 63, 16003}}},
         PlanMismatch::PartitionsOverlap,
         "(entries 1 and 3)"},
        // The rules are tried in their order, so the first fault is the one named.
        {"no signature comes before an extended partition",
         player,
         {{3, {0x05, 200000, 1000}}},
         PlanMismatch::NoBootSignature,
         "no partition table"},
        {"firmware at 64 comes before an extended partition",
         player,
         {{1, {0x00, 64, 80261}}, {3, {0x05, 200000, 1000}}},
         PlanMismatch::FirmwareNotAtSector63,
         "sector 63"},
        {"an extended partition comes before music not FAT",
         player,
         {{2, {0x07, 80325, 1000}}, {4, {0x85, 200000, 1000}}},
         PlanMismatch::ExtendedPartition,
         "(entry 4, type 0x85)"},
        {"music not FAT comes before music too early",
         player,
         {{2, {0x07, 16065, 1000}}},
         PlanMismatch::MusicNotFat,
         "(type 0x07)"},
        {"music too early comes before a third partition",
         player,
         {{2, {0x0B, 80324, 1000}}, {3, {0x07, 100000, 10}}},
         PlanMismatch::MusicTooEarly,
         "80325"},
        {"music past the end comes before a third partition",
         player,
         {{2, {0x0B, 80325, TestDiskSectors - 80324}}, {3, {0x07, 100000, 10}}},
         PlanMismatch::MusicBeyondDisk,
         "past the end"},
        {"a third partition comes before an overlap",
         player,
         {{1, {0x00, 63, 80263}}, {3, {0x07, 100000, 10}}},
         PlanMismatch::ExtraPartition,
         "third partition (type 0x07)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The changes go into a copy, because a case must keep its base as it was built.
        Sector sector = c.base;
        for (const Change& change : c.changes) {
            SetEntry(sector, change.entry, change.bytes);
        }
        // The signature lies outside the partition entries, so no Change can clear it; the
        // expected result selects the case instead.
        if (c.expected == PlanMismatch::NoBootSignature) {
            sector[510] = 0;
        }
        EXPECT_EQ(CheckPlayerTable(sector, TestDiskSize), c.expected);
        const std::string text = PlanMismatchText(c.expected, sector);
        // Only a part is searched for, so the rest of the sentence may be reworded without
        // touching these cases.
        EXPECT_NE(text.find(c.detail), std::string::npos) << text;
        // Catches a mismatch that has no sentence of its own and would read like a table that
        // fits.
        EXPECT_NE(PlanMismatchText(c.expected), PlanMismatchText(PlanMismatch::None));
    }
}

// Pins the whole sentences in the form without a sector, so a rewording in PlanMismatchText has to
// be made here too.
TEST(CheckPlayerTable, EachNewMismatchSaysWhatWouldBeLost) {
    struct Case {
        PlanMismatch mismatch;
        const char* text;
    };
    const Case cases[] = {
        {PlanMismatch::ExtendedPartition, "The player's table has an extended partition; its "
                                          "logical partitions would be lost."},
        {PlanMismatch::MusicNotFat, "The player's second partition is not a FAT music partition; "
                                    "the new table would mark it as FAT and its contents would "
                                    "be lost."},
        {PlanMismatch::ExtraPartition, "The player's table has a third or fourth partition that "
                                       "the new table would drop."},
        {PlanMismatch::PartitionsOverlap, "Two of the player's partitions overlap; the table is "
                                          "damaged, and what lies in the shared sectors could be "
                                          "lost."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PlanMismatchText(c.mismatch), c.text);
    }
}

} // namespace
} // namespace sorvex
