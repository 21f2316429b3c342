// The superblock of an ext2 or ext3 file system, read from the bytes of its start: what a root
// image's check judges and what a player's Linux partition is described by. The fields are those
// of the kernel's struct ext2_super_block, read little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace sorvex {

inline constexpr std::size_t ExtSuperblockOffset = 1024;
inline constexpr std::size_t ExtSuperblockSize = 1024;

struct ExtSuperblock {
    // With its high half where the 64bit feature is on.
    std::uint64_t BlockCount = 0;
    std::uint32_t LogBlockSize = 0;
    std::uint32_t Revision = 0;
    // 128 under revision 0, which has no field for it.
    std::uint32_t InodeSize = 0;
    std::uint32_t CompatFeatures = 0;
    std::uint32_t IncompatFeatures = 0;
    std::uint32_t RoCompatFeatures = 0;
    // Bit 0: cleanly unmounted.
    std::uint16_t State = 0;
    // Seconds since 1970-01-01 UTC; 0 when it was never mounted.
    std::uint32_t MountTime = 0;
    std::array<std::uint8_t, 16> Uuid{};
    // Up to its first NUL, as the file system holds it.
    std::string VolumeName;

    // Blocks of 1 KiB shifted left by LogBlockSize.
    std::uint32_t BlockBits() const { return 10 + LogBlockSize; }
    bool CleanlyUnmounted() const { return (State & 1) != 0; }
};

// The superblock in the first bytes of a file system; nothing when they end before it or it lacks
// the ext magic.
std::optional<ExtSuperblock> ReadExtSuperblock(std::span<const std::uint8_t> head);

// Block count times block size; nothing where no real file system could have them: blocks past
// 64 KiB, no blocks, or a size that 63 bits cannot count.
std::optional<std::int64_t> ExtFileSystemSize(const ExtSuperblock& superblock);

} // namespace sorvex
