// Offsets are from the superblock's start, as the kernel's struct ext2_super_block lays them out.
#include "disk/ext_superblock.h"

#include "disk/little_endian.h"

#include <algorithm>
#include <limits>

namespace sorvex {

namespace {

constexpr std::size_t BlocksCountLow = 4;
constexpr std::size_t LogBlockSizeField = 24;
constexpr std::size_t MountTimeField = 44;
constexpr std::size_t Magic = 56;
constexpr std::size_t StateField = 58;
constexpr std::size_t RevisionLevel = 76;
constexpr std::size_t InodeSizeField = 88;
constexpr std::size_t CompatFeaturesField = 92;
constexpr std::size_t IncompatFeaturesField = 96;
constexpr std::size_t RoCompatFeaturesField = 100;
constexpr std::size_t UuidField = 104;
constexpr std::size_t VolumeNameField = 120;
constexpr std::size_t VolumeNameSize = 16;
constexpr std::size_t BlocksCountHigh = 0x150;

constexpr std::uint16_t ExtMagic = 0xEF53;
constexpr std::uint32_t Is64bit = 0x80;      // incompatible
constexpr std::uint32_t DynamicRevision = 1; // revision 0 has 128-byte inodes and no field for them
constexpr std::uint32_t Revision0InodeSize = 128;
constexpr std::uint32_t MaxLogBlockSize = 6; // 64 KiB

} // namespace

std::optional<ExtSuperblock> ReadExtSuperblock(std::span<const std::uint8_t> head) {
    // The size comes first, since the magic may only be read once 2,048 bytes are known to be
    // there.
    if (head.size() < ExtSuperblockOffset + ExtSuperblockSize ||
        GetLe16(head, ExtSuperblockOffset + Magic) != ExtMagic) {
        return std::nullopt;
    }
    const std::span<const std::uint8_t> bytes =
        head.subspan(ExtSuperblockOffset, ExtSuperblockSize);
    ExtSuperblock superblock;
    superblock.IncompatFeatures = GetLe32(bytes, IncompatFeaturesField);
    superblock.BlockCount = GetLe32(bytes, BlocksCountLow);
    // Without the feature bit the bytes at 0x150 are ignored, whatever they hold. With it, a low
    // half of 0 and a high half of 1 make 4,294,967,296 blocks.
    if ((superblock.IncompatFeatures & Is64bit) != 0) {
        superblock.BlockCount |= std::uint64_t{GetLe32(bytes, BlocksCountHigh)} << 32;
    }
    superblock.LogBlockSize = GetLe32(bytes, LogBlockSizeField);
    superblock.Revision = GetLe32(bytes, RevisionLevel);
    // The field is read only from revision 1 on; under revision 0 its bytes have no such meaning.
    superblock.InodeSize = superblock.Revision >= DynamicRevision ? GetLe16(bytes, InodeSizeField)
                                                                  : Revision0InodeSize;
    superblock.CompatFeatures = GetLe32(bytes, CompatFeaturesField);
    superblock.RoCompatFeatures = GetLe32(bytes, RoCompatFeaturesField);
    superblock.State = GetLe16(bytes, StateField);
    superblock.MountTime = GetLe32(bytes, MountTimeField);
    std::copy_n(bytes.begin() + UuidField, superblock.Uuid.size(), superblock.Uuid.begin());
    const auto name = bytes.subspan(VolumeNameField, VolumeNameSize);
    // A name that fills all 16 bytes has no NUL; find then returns the end and the whole field is
    // taken.
    superblock.VolumeName.assign(name.begin(), std::find(name.begin(), name.end(), 0));
    return superblock;
}

std::optional<std::int64_t> ExtFileSystemSize(const ExtSuperblock& superblock) {
    // The bound on LogBlockSize also keeps BlockBits at 16 or less, so the shifts below stay
    // within the width of their types.
    if (superblock.LogBlockSize > MaxLogBlockSize || superblock.BlockCount == 0) {
        return std::nullopt;
    }
    const std::uint32_t blockBits = superblock.BlockBits();
    // The limit is shifted down instead of the count up, so the test itself cannot overflow. With
    // 4 KiB blocks (12 bits) the largest count let through is 2^51 - 1.
    if (superblock.BlockCount > std::uint64_t{std::numeric_limits<std::int64_t>::max()} >>
        blockBits) {
        return std::nullopt;
    }
    // For example, 32,130 blocks with LogBlockSize 0 are shifted by 10 bits and give 32,901,120
    // bytes, exactly the player's Linux partition.
    return static_cast<std::int64_t>(superblock.BlockCount << blockBits);
}

} // namespace sorvex
