// The copy loop: player opened first, both sides exclusive, one aligned buffer, the hook once per
// block, and both handles closed on every way out by their owners.
#include "player/block_copy.h"

#include "layout/disk_map.h"
#include "platform/aligned_buffer.h"
#include "platform/file.h"

#include <algorithm>

namespace sorvex {

namespace {

std::int64_t BytesWritten(const BlockCopy& copy) {
    if (!copy.wholeBlocks) {
        return copy.length;
    }
    return (copy.length + copy.blockSize - 1) / copy.blockSize * copy.blockSize;
}

bool OpenBoth(const PlayerDrive& drive, const std::string& filePath, PlayerSide player,
              platform::File& source, platform::File& destination) {
    using platform::OpenError;
    if (player == PlayerSide::Source) {
        platform::OpenResult disk = platform::OpenForExclusiveRead(drive.Path);
        if (disk.error != OpenError::None) {
            return false;
        }
        platform::OpenResult file =
            platform::OpenForExclusiveWrite(filePath, platform::Creation::CreateAlways);
        if (file.error != OpenError::None) {
            return false;
        }
        source = std::move(disk.file);
        destination = std::move(file.file);
        return true;
    }
    platform::OpenResult disk =
        platform::OpenForExclusiveWrite(drive.Path, platform::Creation::OpenExisting);
    if (disk.error != OpenError::None) {
        return false;
    }
    platform::OpenResult file = platform::OpenForExclusiveRead(filePath);
    if (file.error != OpenError::None) {
        return false;
    }
    source = std::move(file.file);
    destination = std::move(disk.file);
    return true;
}

} // namespace

int CopyBlocks(const PlayerDrive& drive, const std::string& filePath, const BlockCopy& copy,
               const ProcessMessagesHook& processMessages) {
    const bool writesPlayer = copy.player == PlayerSide::Destination;
    if (writesPlayer && !IsWritableRange(copy.destinationStart, BytesWritten(copy))) {
        return 0;
    }
    platform::File source;
    platform::File destination;
    if (!OpenBoth(drive, filePath, copy.player, source, destination)) {
        return 0;
    }
    platform::AlignedBuffer buffer(static_cast<std::size_t>(copy.blockSize));
    const auto block = buffer.Bytes();
    for (std::int64_t done = 0; done < copy.length; done += copy.blockSize) {
        const std::int64_t wanted = std::min(copy.blockSize, copy.length - done);
        if (source.ReadAt(copy.sourceStart + done, block.first(static_cast<std::size_t>(wanted))) !=
            wanted) {
            return 0;
        }
        std::int64_t count = wanted;
        if (copy.wholeBlocks && wanted < copy.blockSize) {
            std::fill(block.begin() + wanted, block.end(), std::uint8_t{0});
            count = copy.blockSize;
        }
        const std::int64_t position = copy.destinationStart + done;
        // The plan was checked as a whole above; each block is checked again where it is written.
        if (writesPlayer && !IsWritableRange(position, count)) {
            return 0;
        }
        if (!destination.WriteAt(position, block.first(static_cast<std::size_t>(count)))) {
            return 0;
        }
        if (processMessages) {
            processMessages(done + wanted, copy.length);
        }
    }
    // A saved copy counts only once it is on disk: the firmware area's copy is what the user has
    // left if the player's writes go wrong.
    return destination.Flush() ? 1 : 0;
}

} // namespace sorvex
