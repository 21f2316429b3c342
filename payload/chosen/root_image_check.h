// The check of a root filesystem image that the user brings for the player's Linux partition: that
// it is an ext2 or ext3 file system the player's kernel can mount, and that it fits the partition
// and the image holding it. Reads only the image's first bytes, so a streamed image is checked
// before any of it is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace sorvex {

// How much of the image's start the check reads: its first sector and its superblock.
inline constexpr std::size_t RootImageHeadSize = 2048;

// The command that makes an image the player's kernel mounts, for the front ends to advise.
inline constexpr std::string_view RootImageMakeCommand = "mke2fs -t ext3 -I 128";

enum class RootImageProblem {
    None,
    Empty,               // the image holds no byte
    WholeDisk,           // a partition table in the first sector, no file system at the start
    FatFileSystem,       // a FAT12, FAT16 or FAT32 boot sector
    NotExt,              // no ext2/ext3 superblock, nor anything else recognised
    DamagedSuperblock,   // block size past 64 KiB, no blocks, unknown revision or inodes < 128 B
    UnsupportedFeature,  // a feature the player's ext2/ext3 kernel cannot mount: Feature
    InodesTooLarge,      // inodes of InodeSize bytes, where the player's kernel reads 128
    BlocksTooLarge,      // blocks of BlockSize bytes, larger than the player's 4 KiB memory pages
    LargerThanPartition, // FileSystemSize is more than LinuxPartitionSize
    Truncated,           // the image ends before its file system's FileSystemSize bytes
};

struct RootImageVerdict {
    RootImageProblem Problem = RootImageProblem::None;
    // Wherever the superblock is sound (None and every problem after DamagedSuperblock): its block
    // count times its block size, the part of the image to write (an image may run on past it).
    std::int64_t FileSystemSize = 0;
    // UnsupportedFeature: the feature as e2fsprogs names it ("extent", "metadata_csum"), so that
    // dumpe2fs shows it and tune2fs takes it; FEATURE_I<bit> or FEATURE_R<bit> where it has none.
    std::string Feature{};
    // InodesTooLarge: the superblock's inode size.
    std::uint32_t InodeSize = 0;
    // BlocksTooLarge: the superblock's block size.
    std::uint32_t BlockSize = 0;
};

// head holds the image's first bytes, at least RootImageHeadSize of them unless the image is
// shorter (a whole image in memory is its own head); imageLength is the whole image's length.
RootImageVerdict CheckRootImage(std::span<const std::uint8_t> head, std::int64_t imageLength);

} // namespace sorvex
