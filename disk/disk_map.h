// Every position and size on the player's disk that the installer uses, and the one rule that
// decides which bytes it may ever write.
#pragma once

#include <cstdint>

namespace sorvex {

inline constexpr std::int64_t SectorSize = 512;
inline constexpr std::int64_t TransferBlockSize = 32768;
// The player's own writes and reads go in blocks this large: a player's small disk behind USB
// takes a long transfer at its full rate, where each short one pays for a trip of its own.
inline constexpr std::int64_t LargeBlockSize = 1048576;

inline constexpr std::int64_t FirmwareFirstSector = 63;
inline constexpr std::int64_t FirmwarePartitionSectors = 16002;
inline constexpr std::int64_t FirmwareOffset = FirmwareFirstSector * SectorSize; // 32,256
inline constexpr std::int64_t FirmwarePartitionSize =
    FirmwarePartitionSectors * SectorSize; // 8,193,024
inline constexpr std::int64_t FirmwareDumpSize = 7340032;

inline constexpr std::int64_t LinuxFirstSector = 16065;
inline constexpr std::int64_t LinuxPartitionSectors = 64260;
inline constexpr std::int64_t LinuxOffset = LinuxFirstSector * SectorSize;             // 8,225,280
inline constexpr std::int64_t LinuxPartitionSize = LinuxPartitionSectors * SectorSize; // 32,901,120

// The plan keeps the music partition where the player had it, which must be at or after here.
inline constexpr std::int64_t MusicEarliestSector =
    LinuxFirstSector + LinuxPartitionSectors;                             // 80,325
inline constexpr std::int64_t PlanEnd = MusicEarliestSector * SectorSize; // 41,126,400

// The installer writes sector 0 and the stretch from the firmware partition to the end of the
// Linux partition, nothing else: sectors 1 to 62 and everything from PlanEnd on stay the player's.
constexpr bool IsWritableRange(std::int64_t position, std::int64_t count) {
    if (position < 0 || count < 0) {
        return false;
    }
    const std::int64_t end = position + count;
    return end <= SectorSize || (position >= FirmwareOffset && end <= PlanEnd);
}

} // namespace sorvex
