// SHA-256 rather than the file's own XXH3: whoever can change the file between the check and the
// write could also choose the change, and must not be able to choose one that passes.
#include "install/checked_backup.h"

#include "disk/disk_map.h"
#include "platform/sha256.h"

#include <algorithm>
#include <utility>

namespace sorvex {

namespace {

// Checks a backup whole, then hands out its firmware area in pieces, each stored block held to its
// earlier hash. Check keeps one entry for each block, and Take finds the entry by dividing the
// area offset by TransferBlockSize. Check must have succeeded first, as Take indexes the entries
// without a bounds test.
constexpr std::int64_t AreaLength = PlanEnd - FirmwareOffset;

std::string Sha256Of(std::span<const std::uint8_t> bytes) {
    platform::Sha256 hash;
    hash.Add(bytes);
    return hash.Hex();
}

} // namespace

BackupProblem CheckedBackup::Check(const std::string& path, const BackupReadProgress& progress) {
    if (const BackupProblem problem = file_.Open(path); problem != BackupProblem::None) {
        return problem;
    }
    BackupFirmwareGathering firmware(AreaLength);
    std::vector<StoredBlock> blocks;
    const BackupProblem problem = file_.Read(
        identity_,
        [&](const BackupBlock& block) {
            firmware.Add(block.Bytes);
            blocks.push_back(
                {block.FileOffset, block.FileOffset < 0 ? std::string() : Sha256Of(block.Bytes)});
        },
        progress);
    // The firmware and the blocks are gathered in locals and moved in only on success, so a failed
    // read leaves those two members as they were.
    if (problem == BackupProblem::None) {
        firmware_ = std::move(firmware).Gathered();
        blocks_ = std::move(blocks);
    }
    return problem;
}

BackupProblem CheckedBackup::Take(std::int64_t areaOffset, std::span<std::uint8_t> into) {
    const std::int64_t end = areaOffset + static_cast<std::int64_t>(into.size());
    block_.resize(static_cast<std::size_t>(TransferBlockSize));
    for (std::int64_t at = areaOffset; at < end;) {
        const std::int64_t index = at / TransferBlockSize;
        const std::int64_t blockStart = index * TransferBlockSize;
        const std::int64_t blockEnd = std::min(blockStart + TransferBlockSize, AreaLength);
        // A request of 20 bytes that starts 10 before a block's end takes 10 from that block and
        // 10 from the next.
        const std::int64_t to = std::min(end, blockEnd);
        const auto out = into.begin() + (at - areaOffset);
        const StoredBlock& stored = blocks_[static_cast<std::size_t>(index)];
        if (stored.FileOffset < 0) {
            std::fill(out, out + (to - at), std::uint8_t{0});
        } else {
            // The whole block is read even when a part is wanted, because the hash covers all of
            // it.
            const std::span<std::uint8_t> bytes =
                std::span(block_).first(static_cast<std::size_t>(blockEnd - blockStart));
            const std::int64_t read = file_.ReadAt(stored.FileOffset, bytes);
            if (read < 0) {
                return BackupProblem::Unreadable;
            }
            // The length is tested first, since after a short read the rest of the buffer is not
            // from this read.
            if (read < static_cast<std::int64_t>(bytes.size()) ||
                Sha256Of(bytes) != stored.Sha256) {
                return BackupProblem::Changed;
            }
            std::copy(bytes.begin() + (at - blockStart), bytes.begin() + (to - blockStart), out);
        }
        at = to;
    }
    return BackupProblem::None;
}

} // namespace sorvex
