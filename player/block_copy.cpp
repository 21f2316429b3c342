// The copy loops: one aligned buffer, the plan checked for the whole copy and again for each
// block, the hook once per block.
#include "player/block_copy.h"

#include "disk/disk_map.h"
#include "platform/aligned_buffer.h"

#include <algorithm>

namespace sorvex {

namespace {

// Brings bytes from a file or from memory to the player's disk. A destination range that does not
// fit the plan is refused before the first read or write. After that, each block is gathered in
// the buffer, written through WriteBlock and only then reported to the hook. The first failure
// ends the copy, and blocks written before it stay on the player. The loops advance by blockSize,
// so it must be above zero.
std::int64_t BytesWritten(const BlockCopy& copy) {
    if (!copy.wholeBlocks) {
        return copy.length;
    }
    // Rounds up to whole blocks: 1000 bytes in blocks of 512 give (1000 + 511) / 512 = 2 blocks,
    // so 1024 bytes.
    return (copy.length + copy.blockSize - 1) / copy.blockSize * copy.blockSize;
}

TransferFailure Failure(TransferSide side, TransferAction action, platform::OpenError error,
                        std::int64_t position) {
    return {side, action, error, position};
}

// One block to the player, checked against the plan where it is written.
TransferResult WriteBlock(platform::File& player, std::int64_t position,
                          std::span<const std::uint8_t> block) {
    const auto count = static_cast<std::int64_t>(block.size());
    if (!IsWritableRange(position, count)) {
        return Failure(TransferSide::Player, TransferAction::Refused, platform::OpenError::None,
                       position);
    }
    if (!player.WriteAt(position, block)) {
        return Failure(TransferSide::Player, TransferAction::Write, player.LastError(), position);
    }
    return std::nullopt;
}

} // namespace

TransferResult CopyToPlayer(platform::File& source, platform::File& player, const BlockCopy& copy,
                            const ProcessMessagesHook& processMessages) {
    // The range tested includes the zero filler, so a padded last block cannot run past the plan
    // where copy.length alone would fit.
    if (!IsWritableRange(copy.destinationStart, BytesWritten(copy))) {
        return Failure(TransferSide::Player, TransferAction::Refused, platform::OpenError::None,
                       copy.destinationStart);
    }
    platform::AlignedBuffer buffer(static_cast<std::size_t>(copy.blockSize));
    const auto block = buffer.Bytes();
    for (std::int64_t done = 0; done < copy.length; done += copy.blockSize) {
        const std::int64_t wanted = std::min(copy.blockSize, copy.length - done);
        const std::int64_t sourcePosition = copy.sourceStart + done;
        const std::int64_t read =
            source.ReadAt(sourcePosition, block.first(static_cast<std::size_t>(wanted)));
        // A short read has no error to ask for, so it becomes Other, placed at the first missing
        // byte: 4096 wanted at 8192 with 1000 read gives 9192. A negative result counts as 0
        // bytes, which leaves the block's start.
        if (read != wanted) {
            return Failure(TransferSide::File, TransferAction::Read,
                           read < 0 ? source.LastError() : platform::OpenError::Other,
                           sourcePosition + std::max<std::int64_t>(read, 0));
        }
        std::int64_t count = wanted;
        if (copy.wholeBlocks && wanted < copy.blockSize) {
            // The buffer is reused, so past the short last piece it still holds the block before;
            // without the fill those bytes would reach the player.
            std::fill(block.begin() + wanted, block.end(), std::uint8_t{0});
            count = copy.blockSize;
        }
        // The plan was checked as a whole above; each block is checked again where it is written.
        if (TransferResult failure = WriteBlock(player, copy.destinationStart + done,
                                                block.first(static_cast<std::size_t>(count)))) {
            return failure;
        }
        if (processMessages) {
            // Counts source bytes without filler, so the last call reports done equal to the
            // length.
            processMessages(done + wanted, copy.length);
        }
    }
    return std::nullopt;
}

TransferResult WriteToPlayer(platform::File& player, std::int64_t position,
                             std::span<const std::uint8_t> bytes, std::int64_t blockSize,
                             const ProcessMessagesHook& processMessages) {
    const auto length = static_cast<std::int64_t>(bytes.size());
    // The total is tested here but not blockSize, which the caller must also keep to whole sectors
    // if every write is to start on a sector boundary.
    if (length % SectorSize != 0 || !IsWritableRange(position, length)) {
        return Failure(TransferSide::Player, TransferAction::Refused, platform::OpenError::None,
                       position);
    }
    // A write of a few sectors needs no buffer of a whole block, which is zero-filled when made.
    platform::AlignedBuffer buffer(static_cast<std::size_t>(std::min(blockSize, length)));
    for (std::int64_t done = 0; done < length; done += blockSize) {
        const auto count = static_cast<std::size_t>(std::min(blockSize, length - done));
        // The caller's span may start at any address, so its bytes pass through the aligned
        // buffer.
        std::copy_n(bytes.begin() + done, count, buffer.Bytes().begin());
        if (TransferResult failure =
                WriteBlock(player, position + done, buffer.Bytes().first(count))) {
            return failure;
        }
        if (processMessages) {
            processMessages(done + static_cast<std::int64_t>(count), length);
        }
    }
    return std::nullopt;
}

} // namespace sorvex
