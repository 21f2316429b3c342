// The plan shrinks the firmware partition in place, puts Linux between it and the music partition,
// and writes a table of its own; so both partitions must already be where the plan expects them,
// and nothing that the new table would not describe again may be on the disk.
#include "layout/plan_check.h"

#include "disk/disk_map.h"

#include <array>
#include <cstdio>
#include <optional>
#include <utility>

namespace sorvex {
namespace {

// Reads the four entries of a sector 0 and tests them against one rule after another;
// CheckPlayerTable returns the first rule that fails, so the order decides which answer a table
// with several faults gets. The helpers that find an offending entry return its number, counted
// from 1, or nothing. CheckPlayerTable only asks whether there is one, and the two-argument
// PlanMismatchText runs the same helpers again on the same sector to name it. Nothing is kept
// between calls, so the text fits only when it gets the sector that was checked.
constexpr int EntryCount = 4;

std::array<PartitionEntry, EntryCount> Entries(const Sector& sector) {
    std::array<PartitionEntry, EntryCount> entries{};
    for (int i = 0; i < EntryCount; ++i) {
        // Entries are numbered from 1 on disk and in the messages but from 0 in the array, so
        // entry 2, the music partition, is entries[1].
        entries[static_cast<std::size_t>(i)] = ReadPartitionEntry(sector, i + 1);
    }
    return entries;
}

bool IsEmpty(const PartitionEntry& entry) {
    // Type 0 alone does not make an entry empty, since a partition of type 0 can hold sectors; nor
    // does a zero length alone, so an entry with a type but no sectors still counts as in use.
    return entry.type == PartitionTypeEmpty && entry.sectorCount == 0;
}

// A table written by this installer before: running it again must not be refused.
bool IsOurLinuxPartition(const PartitionEntry& entry) {
    // All three must match: a Linux partition at another place or of another length is somebody
    // else's and counts as an extra one.
    return entry.type == PartitionTypeLinux && entry.firstSector == LinuxFirstSector &&
           entry.sectorCount == LinuxPartitionSectors;
}

// The first entry (1 to 4) whose type is extended, if any.
std::optional<int> ExtendedEntry(const std::array<PartitionEntry, EntryCount>& entries) {
    for (int i = 0; i < EntryCount; ++i) {
        if (IsExtendedPartitionType(entries[static_cast<std::size_t>(i)].type)) {
            return i + 1;
        }
    }
    return std::nullopt;
}

// The first entry of 3 and 4 that the new table would not carry over.
std::optional<int> ExtraEntry(const std::array<PartitionEntry, EntryCount>& entries) {
    // Only entry 3 may hold the installer's partition; the same partition in entry 4 is refused
    // below.
    const bool thirdKept = IsEmpty(entries[2]) || IsOurLinuxPartition(entries[2]);
    if (!thirdKept) {
        return 3;
    }
    if (!IsEmpty(entries[3])) {
        return 4;
    }
    return std::nullopt;
}

// An entry with no sectors holds nothing, whatever its type; the player's own firmware partition
// has type 0 and does hold sectors.
std::optional<std::pair<int, int>>
OverlappingEntries(const std::array<PartitionEntry, EntryCount>& entries) {
    for (int i = 0; i < EntryCount; ++i) {
        // Starting at i + 1 compares each pair once, and the pair returned has the lower entry
        // number first.
        for (int j = i + 1; j < EntryCount; ++j) {
            const PartitionEntry& a = entries[static_cast<std::size_t>(i)];
            const PartitionEntry& b = entries[static_cast<std::size_t>(j)];
            if (a.sectorCount == 0 || b.sectorCount == 0) {
                continue;
            }
            // The ends are exclusive and summed in 64 bits, as start plus length can exceed 32
            // bits. With a at 63 for 100 sectors, aEnd is 163: b starting at 163 only touches it
            // and passes, b starting at 162 overlaps.
            const std::int64_t aEnd = std::int64_t{a.firstSector} + a.sectorCount;
            const std::int64_t bEnd = std::int64_t{b.firstSector} + b.sectorCount;
            if (a.firstSector < bEnd && b.firstSector < aEnd) {
                return std::pair{i + 1, j + 1};
            }
        }
    }
    return std::nullopt;
}

std::string Hex(std::uint8_t type) {
    // "0x", two digits and the terminator take 5 of the 8 bytes; type 15 gives "0x0F".
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(type));
    return text;
}

} // namespace

PlanMismatch CheckPlayerTable(const Sector& playerSectorZero, std::int64_t diskSize) {
    if (!HasBootSignature(playerSectorZero)) {
        return PlanMismatch::NoBootSignature;
    }
    const std::array<PartitionEntry, EntryCount> entries = Entries(playerSectorZero);
    // Only the start of entry 1 is held to a value; its type is not looked at, and its length
    // matters only in the overlap test.
    if (entries[0].firstSector != FirmwareFirstSector) {
        return PlanMismatch::FirmwareNotAtSector63;
    }
    // Comes before the tests of entry 2 and of entries 3 and 4, which would also refuse an
    // extended entry but with a less telling answer.
    if (ExtendedEntry(entries)) {
        return PlanMismatch::ExtendedPartition;
    }
    const PartitionEntry& music = entries[1];
    if (music.type != PartitionTypeFat32 && music.type != PartitionTypeFat32Lba) {
        return PlanMismatch::MusicNotFat;
    }
    // A start at exactly 80,325 passes; 80,324 is refused.
    if (music.firstSector < MusicEarliestSector) {
        return PlanMismatch::MusicTooEarly;
    }
    // Must come before the comparison with musicEnd: against -1 any end would look too large, and
    // an unreadable size would be reported as a partition past the disk.
    if (diskSize < 0) {
        return PlanMismatch::DiskSizeUnknown;
    }
    // In bytes, exclusive, and widened before the sum: 1,000 sectors from 80,325 end at 81,325 *
    // 512 = 41,638,400. A disk of exactly that size passes.
    const std::int64_t musicEnd =
        (static_cast<std::int64_t>(music.firstSector) + music.sectorCount) * SectorSize;
    if (musicEnd > diskSize) {
        return PlanMismatch::MusicBeyondDisk;
    }
    if (ExtraEntry(entries)) {
        return PlanMismatch::ExtraPartition;
    }
    // Entry 4 is empty by now and entry 3 is empty or the installer's own, so this compares
    // entries 1, 2 and possibly that Linux partition.
    if (OverlappingEntries(entries)) {
        return PlanMismatch::PartitionsOverlap;
    }
    return PlanMismatch::None;
}

// The views point at string literals, so they stay valid for the whole run.
std::string_view PlanMismatchText(PlanMismatch mismatch) {
    switch (mismatch) {
    case PlanMismatch::None:
        return "The player's partition table fits the plan.";
    case PlanMismatch::NoBootSignature:
        return "The player's first sector carries no partition table.";
    case PlanMismatch::FirmwareNotAtSector63:
        return "The player's firmware partition does not start at sector 63.";
    case PlanMismatch::MusicTooEarly:
        return "The player's music partition starts before sector 80325, where Linux would go.";
    case PlanMismatch::MusicBeyondDisk:
        return "The player's music partition reaches past the end of its disk.";
    case PlanMismatch::DiskSizeUnknown:
        return "The size of the player's disk could not be read.";
    case PlanMismatch::ExtendedPartition:
        return "The player's table has an extended partition; its logical partitions would be "
               "lost.";
    case PlanMismatch::MusicNotFat:
        return "The player's second partition is not a FAT music partition; the new table would "
               "mark it as FAT and its contents would be lost.";
    case PlanMismatch::ExtraPartition:
        return "The player's table has a third or fourth partition that the new table would "
               "drop.";
    case PlanMismatch::PartitionsOverlap:
        return "Two of the player's partitions overlap; the table is damaged, and what lies in "
               "the shared sectors could be lost.";
    }
    // Reached only by a value that is none of the enumerators.
    return "";
}

// Each detailed case looks its entry up again; when the sector does not show the mismatch, the
// case breaks out to the plain line at the end, so the caller gets a text either way.
std::string PlanMismatchText(PlanMismatch mismatch, const Sector& playerSectorZero) {
    const std::array<PartitionEntry, EntryCount> entries = Entries(playerSectorZero);
    switch (mismatch) {
    case PlanMismatch::ExtendedPartition:
        if (const std::optional<int> at = ExtendedEntry(entries)) {
            const std::uint8_t type = entries[static_cast<std::size_t>(*at - 1)].type;
            return "The player's table has an extended partition (entry " + std::to_string(*at) +
                   ", type " + Hex(type) + "); its logical partitions would be lost.";
        }
        break;
    case PlanMismatch::MusicNotFat:
        return "The player's second partition is not a FAT music partition (type " +
               Hex(entries[1].type) +
               "); the new table would mark it as FAT and its contents would be lost.";
    case PlanMismatch::ExtraPartition:
        if (const std::optional<int> at = ExtraEntry(entries)) {
            const std::uint8_t type = entries[static_cast<std::size_t>(*at - 1)].type;
            // ExtraEntry returns 3 or 4 and nothing else, so what is not 3 is the fourth.
            return "The player's table has a " + std::string(*at == 3 ? "third" : "fourth") +
                   " partition (type " + Hex(type) + ") that the new table would drop.";
        }
        break;
    case PlanMismatch::PartitionsOverlap:
        if (const std::optional<std::pair<int, int>> pair = OverlappingEntries(entries)) {
            return "Two of the player's partitions overlap (entries " +
                   std::to_string(pair->first) + " and " + std::to_string(pair->second) +
                   "); the table is damaged, and what lies in the shared sectors could be lost.";
        }
        break;
    default:
        break;
    }
    return std::string(PlanMismatchText(mismatch));
}

} // namespace sorvex
