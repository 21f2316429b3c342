// The rules follow what the player's kernel, of the 2.6 era with only its ext2 and ext3 drivers,
// mounts: the superblock as the kernel's struct ext2_super_block lays it out, and of its features
// only those both drivers know. The image is first told apart from what users most often bring by
// mistake (a whole disk, a FAT file system); then the kind of file system is judged before its
// size, since remaking it with the advised command settles both.
#include "payload/chosen/root_image_check.h"

#include "disk/disk_map.h"
#include "disk/ext_superblock.h"

#include <algorithm>
#include <bit>
#include <optional>

namespace sorvex {

namespace {

constexpr std::size_t BootSignatureOffset = 510; // 0x55 0xAA
constexpr std::size_t PartitionTableOffset = 446;
constexpr std::size_t PartitionEntrySize = 16; // its first byte: 0x80 bootable, 0x00 not
constexpr std::size_t FatTypeOffset = 54;      // "FAT12   ", "FAT16   " or "FAT     "
constexpr std::size_t Fat32TypeOffset = 82;    // "FAT32   "

static_assert(RootImageHeadSize >= ExtSuperblockOffset + ExtSuperblockSize);

// The kernel's ext2 and ext3 mount no block larger than a memory page, 4 KiB on the player.
constexpr std::uint32_t PlayerPageBits = 12;
constexpr std::uint32_t DynamicRevision = 1; // the last there is; revision 0 has 128-byte inodes
constexpr std::uint32_t PlayerInodeSize = 128;

constexpr std::uint32_t HasJournal = 0x4; // compatible
constexpr std::uint32_t Filetype = 0x2;   // incompatible
constexpr std::uint32_t Recover = 0x4;
constexpr std::uint32_t SparseSuper = 0x1; // read-only compatible
constexpr std::uint32_t LargeFile = 0x2;
constexpr std::uint32_t BtreeDir = 0x4; // never used on disk; the player's kernel accepts it

// e2fsprogs' names of the features, as dumpe2fs shows them and tune2fs takes them.
struct NamedFeature {
    std::uint32_t mask;
    const char* name;
};
constexpr NamedFeature IncompatNames[] = {
    {0x1, "compression"},  {0x2, "filetype"},       {0x4, "needs_recovery"},
    {0x8, "journal_dev"},  {0x10, "meta_bg"},       {0x40, "extent"},
    {0x80, "64bit"},       {0x100, "mmp"},          {0x200, "flex_bg"},
    {0x400, "ea_inode"},   {0x1000, "dirdata"},     {0x2000, "metadata_csum_seed"},
    {0x4000, "large_dir"}, {0x8000, "inline_data"}, {0x10000, "encrypt"},
    {0x20000, "casefold"}};
constexpr NamedFeature RoCompatNames[] = {
    {0x1, "sparse_super"},     {0x2, "large_file"},   {0x8, "huge_file"},
    {0x10, "uninit_bg"},       {0x20, "dir_nlink"},   {0x40, "extra_isize"},
    {0x100, "quota"},          {0x200, "bigalloc"},   {0x400, "metadata_csum"},
    {0x800, "replica"},        {0x1000, "read-only"}, {0x2000, "project"},
    {0x4000, "shared_blocks"}, {0x8000, "verity"},    {0x10000, "orphan_present"}};

bool HasBootSignature(std::span<const std::uint8_t> head) {
    return head.size() >= static_cast<std::size_t>(SectorSize) &&
           head[BootSignatureOffset] == 0x55 && head[BootSignatureOffset + 1] == 0xAA;
}

bool HasText(std::span<const std::uint8_t> head, std::size_t offset, std::string_view text) {
    return std::equal(text.begin(), text.end(), head.begin() + static_cast<std::ptrdiff_t>(offset));
}

// A FAT boot sector names its FAT type among its parameters.
bool HasFatBootSector(std::span<const std::uint8_t> head) {
    return HasBootSignature(head) &&
           (HasText(head, FatTypeOffset, "FAT") || HasText(head, Fat32TypeOffset, "FAT32"));
}

// Four entries, each marked bootable or not; empty ones too, since a disk with no partition yet is
// still a disk.
bool HasPartitionTable(std::span<const std::uint8_t> head) {
    if (!HasBootSignature(head)) {
        return false;
    }
    for (std::size_t entry = PartitionTableOffset; entry < BootSignatureOffset;
         entry += PartitionEntrySize) {
        if (head[entry] != 0x00 && head[entry] != 0x80) {
            return false;
        }
    }
    return true;
}

// features' lowest bit outside allowed, named; empty when there is none.
std::string FirstRefused(std::uint32_t features, std::uint32_t allowed,
                         std::span<const NamedFeature> names, char kind) {
    const std::uint32_t refused = features & ~allowed;
    if (refused == 0) {
        return {};
    }
    const int bit = std::countr_zero(refused);
    for (const NamedFeature& named : names) {
        if (named.mask == std::uint32_t{1} << bit) {
            return named.name;
        }
    }
    return std::string("FEATURE_") + kind + std::to_string(bit);
}

} // namespace

RootImageVerdict CheckRootImage(std::span<const std::uint8_t> head, std::int64_t imageLength) {
    if (imageLength <= 0) {
        return {.Problem = RootImageProblem::Empty};
    }
    const std::optional<ExtSuperblock> superblock = ReadExtSuperblock(head);
    if (!superblock) {
        if (HasFatBootSector(head)) {
            return {.Problem = RootImageProblem::FatFileSystem};
        }
        if (HasPartitionTable(head)) {
            return {.Problem = RootImageProblem::WholeDisk};
        }
        return {.Problem = RootImageProblem::NotExt};
    }
    const std::optional<std::int64_t> size = ExtFileSystemSize(*superblock);
    if (!size || superblock->Revision > DynamicRevision ||
        superblock->InodeSize < PlayerInodeSize) {
        return {.Problem = RootImageProblem::DamagedSuperblock};
    }
    RootImageVerdict verdict{.FileSystemSize = *size};
    const std::uint32_t inodeSize = superblock->InodeSize;
    const std::uint32_t blockBits = superblock->BlockBits();

    // A journal left to replay is accepted: the ext3 driver replays it at the first mount, as after
    // a power cut on the player. Without a journal there is nothing to replay it from, and neither
    // driver mounts it.
    const bool journal = (superblock->CompatFeatures & HasJournal) != 0;
    verdict.Feature = FirstRefused(superblock->IncompatFeatures, Filetype | (journal ? Recover : 0),
                                   IncompatNames, 'I');
    if (verdict.Feature.empty()) {
        verdict.Feature = FirstRefused(superblock->RoCompatFeatures,
                                       SparseSuper | LargeFile | BtreeDir, RoCompatNames, 'R');
    }
    if (!verdict.Feature.empty()) {
        verdict.Problem = RootImageProblem::UnsupportedFeature;
    } else if (inodeSize > PlayerInodeSize) {
        verdict.Problem = RootImageProblem::InodesTooLarge;
        verdict.InodeSize = inodeSize;
    } else if (blockBits > PlayerPageBits) {
        verdict.Problem = RootImageProblem::BlocksTooLarge;
        verdict.BlockSize = std::uint32_t{1} << blockBits;
    } else if (verdict.FileSystemSize > LinuxPartitionSize) {
        verdict.Problem = RootImageProblem::LargerThanPartition;
    } else if (verdict.FileSystemSize > imageLength) {
        verdict.Problem = RootImageProblem::Truncated;
    }
    return verdict;
}

} // namespace sorvex
