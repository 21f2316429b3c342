// One 512-byte sector and the fields of the PC partition table in it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace sorvex {

using Sector = std::array<std::uint8_t, 512>;

inline constexpr std::size_t PartitionTableOffset = 446;
inline constexpr std::size_t PartitionEntrySize = 16;
inline constexpr std::size_t SignatureOffset = 510;

// Offsets inside a 16-byte partition entry.
inline constexpr std::size_t EntryStatus = 0;
inline constexpr std::size_t EntryType = 4;
inline constexpr std::size_t EntryFirstSector = 8;
inline constexpr std::size_t EntrySectorCount = 12;

// Partition types that the plan tells apart.
inline constexpr std::uint8_t PartitionTypeEmpty = 0x00;
inline constexpr std::uint8_t PartitionTypeFat32 = 0x0B;
inline constexpr std::uint8_t PartitionTypeFat32Lba = 0x0C;
inline constexpr std::uint8_t PartitionTypeLinux = 0x83;

// The types under which a partition holds further, logical partitions described elsewhere on the
// disk.
constexpr bool IsExtendedPartitionType(std::uint8_t type) {
    return type == 0x05 || type == 0x0F || type == 0x85;
}

// The offset of entry 1 to 4 in the sector.
constexpr std::size_t PartitionEntryOffset(int entry) {
    return PartitionTableOffset + PartitionEntrySize * static_cast<std::size_t>(entry - 1);
}

struct PartitionEntry {
    std::uint8_t status;
    std::uint8_t type;
    std::uint32_t firstSector;
    std::uint32_t sectorCount;
};

PartitionEntry ReadPartitionEntry(const Sector& sector, int entry);

// Bytes 510 and 511 are 55 AA.
bool HasBootSignature(const Sector& sector);

// Bytes 71 to 74 are "iPod", compared case by case.
bool HasPlayerSignature(const Sector& sector);

} // namespace sorvex
