// Where each transfer reads and writes. Reads of the player go through the held handle into the
// caller's memory; writes to the player go through CopyToPlayer.
#include "player/transfers.h"

#include "disk/disk_map.h"
#include "platform/aligned_buffer.h"
#include "player/block_copy.h"

#include <algorithm>

namespace sorvex {

namespace {

// Moves raw bytes between the held player, the caller's memory, work files and the installer's
// file. The three functions that read the player share ReadBlocks and differ in what they do with
// a block and in whether they read past the cache. DumpFirmwareArea joins ReadFromPlayer and
// SaveToWorkFile, so its work file is opened only after the whole area has been read.
// WriteRootImage checks its range against the file and leaves the loop to CopyToPlayer. Failures
// come back as values that name the side, the action and, for reads and writes, the byte position.
TransferFailure FileFailure(TransferAction action, platform::OpenError error,
                            std::int64_t position = -1) {
    return {TransferSide::File, action, error, position};
}

} // namespace

// Opens by path alone; comparing the disk with the identity, length and sector 0 that detection
// recorded is up to the caller. The caller must also check the result's error before using its
// file, and keep that file for as long as the player is to stay held.
platform::OpenResult HoldPlayer(const PlayerDrive& drive) {
    return platform::OpenForExclusiveUpdate(drive.Path);
}

namespace {

// Reads the player's bytes from position, length of them, block by block through one aligned
// buffer, and hands each block to `take` with the bytes done before it.
// fromDisk: past the system's cache, to read back what a write left on the disk.
template <typename Take>
TransferResult ReadBlocks(platform::File& player, std::int64_t position, std::int64_t length,
                          std::int64_t blockSize, bool fromDisk, Take take) {
    // Sized to the stretch when that is shorter than a block. A length of 0 skips the loop and
    // counts as success.
    platform::AlignedBuffer buffer(static_cast<std::size_t>(std::min(blockSize, length)));
    for (std::int64_t done = 0; done < length; done += blockSize) {
        // With 10000 bytes in blocks of 4096 the reads are 4096, 4096 and 1808 long.
        const std::size_t wanted = static_cast<std::size_t>(std::min(blockSize, length - done));
        const std::span<std::uint8_t> block = buffer.Bytes().first(wanted);
        const std::int64_t read = fromDisk ? player.ReadFromDiskAt(position + done, block)
                                           : player.ReadAt(position + done, block);
        // Anything but the full count stops the read, so `take` sees complete blocks only. The
        // position is the first byte not read: 512 bytes into the block when 512 came, the block's
        // start when the read returned a negative number.
        if (read != static_cast<std::int64_t>(wanted)) {
            return TransferFailure{TransferSide::Player, TransferAction::Read,
                                   read < 0 ? player.LastError() : platform::OpenError::Other,
                                   position + done + std::max<std::int64_t>(read, 0)};
        }
        // The span points into the buffer that the next read overwrites, so `take` must use or
        // copy the bytes before it returns.
        take(done, std::span<const std::uint8_t>(buffer.Bytes().first(wanted)));
    }
    return std::nullopt;
}

} // namespace

// Blocks go straight into the caller's memory, so after a failure `into` holds new bytes up to the
// failed block and its earlier content from there on.
TransferResult ReadFromPlayer(platform::File& player, std::int64_t position,
                              std::span<std::uint8_t> into, std::int64_t blockSize,
                              const ProcessMessagesHook& processMessages) {
    const std::int64_t length = static_cast<std::int64_t>(into.size());
    return ReadBlocks(player, position, length, blockSize, false,
                      [&](std::int64_t done, std::span<const std::uint8_t> block) {
                          std::copy(block.begin(), block.end(), into.begin() + done);
                          if (processMessages) {
                              processMessages(done + static_cast<std::int64_t>(block.size()),
                                              length);
                          }
                      });
}

// A mismatch is not a failure: the result tells whether the reads worked, and `holds` whether the
// bytes agreed. Callers must look at the result first, since `holds` keeps its earlier value when
// a read fails.
TransferResult PlayerHolds(platform::File& player, std::int64_t position,
                           std::span<const std::uint8_t> expected, std::int64_t blockSize,
                           bool& holds) {
    bool same = true;
    const TransferResult failure =
        ReadBlocks(player, position, static_cast<std::int64_t>(expected.size()), blockSize, true,
                   [&](std::int64_t done, std::span<const std::uint8_t> block) {
                       // After the first difference the comparison is skipped, but the reads go on
                       // to the end, so a later read failure is still reported.
                       same =
                           same && std::equal(block.begin(), block.end(), expected.begin() + done);
                   });
    if (!failure) {
        holds = same;
    }
    return failure;
}

TransferResult ReadPlayerInBlocks(
    platform::File& player, std::int64_t position, std::int64_t length, std::int64_t blockSize,
    ReadFrom from,
    const std::function<void(std::int64_t done, std::span<const std::uint8_t> block)>& take,
    const ProcessMessagesHook& processMessages) {
    return ReadBlocks(player, position, length, blockSize, from == ReadFrom::Disk,
                      [&](std::int64_t done, std::span<const std::uint8_t> block) {
                          // `take` must not be empty, as it is called without a test; the hook may
                          // be. The hook runs second, so the progress it reports covers bytes
                          // already handled.
                          take(done, block);
                          if (processMessages) {
                              processMessages(done + static_cast<std::int64_t>(block.size()),
                                              length);
                          }
                      });
}

// If a write or the flush fails, the file stays at its path with whatever was written; removing it
// is left to the caller. Empty input makes no writes but still creates and flushes the file.
TransferResult SaveToWorkFile(std::span<const std::uint8_t> bytes, const std::string& path) {
    platform::OpenResult file =
        platform::OpenForExclusiveWrite(path, platform::Creation::CreateAlways);
    if (file.error != platform::OpenError::None) {
        return FileFailure(TransferAction::Open, file.error);
    }
    // Uncached writes need whole aligned blocks; the last piece is written short, which the
    // platform layer passes through its cache where the file system insists.
    platform::AlignedBuffer buffer(static_cast<std::size_t>(TransferBlockSize));
    const std::int64_t length = static_cast<std::int64_t>(bytes.size());
    for (std::int64_t done = 0; done < length; done += TransferBlockSize) {
        const std::size_t count =
            static_cast<std::size_t>(std::min(TransferBlockSize, length - done));
        // The bytes may come from any address, such as the Sector passed by SaveSectorZero, so
        // they are copied to aligned memory first.
        std::copy_n(bytes.begin() + done, count, buffer.Bytes().begin());
        if (!file.file.WriteAt(done, buffer.Bytes().first(count))) {
            return FileFailure(TransferAction::Write, file.file.LastError(), done);
        }
    }
    // A saved copy counts only once it is on disk.
    if (!file.file.Flush()) {
        return FileFailure(TransferAction::Flush, file.file.LastError());
    }
    return std::nullopt;
}

TransferResult DumpFirmwareArea(platform::File& player, std::span<std::uint8_t> area,
                                const std::string& firmwareDumpPath,
                                const ProcessMessagesHook& processMessages) {
    // The size must match exactly because the span sets both how much is read and how long the
    // dump becomes. The test comes before the player is read.
    if (static_cast<std::int64_t>(area.size()) != FirmwareDumpSize) {
        return FileFailure(TransferAction::Refused, platform::OpenError::None);
    }
    if (TransferResult failure =
            ReadFromPlayer(player, FirmwareOffset, area, TransferBlockSize, processMessages)) {
        return failure;
    }
    return SaveToWorkFile(area, firmwareDumpPath);
}

TransferResult WriteRootImage(const std::string& installerPath, ImageRange range,
                              platform::File& player, const ProcessMessagesHook& processMessages) {
    platform::OpenResult installer = platform::OpenForSharedRead(installerPath);
    if (installer.error != platform::OpenError::None) {
        return FileFailure(TransferAction::Open, installer.error);
    }
    const std::int64_t length = installer.file.Length();
    // Passing leaves 0 <= start <= end <= length, so the subtraction below cannot go negative. A
    // negative length is refused too, since end is at least 0 by then.
    if (range.start < 0 || range.end < range.start || range.end > length) {
        return FileFailure(TransferAction::Refused, platform::OpenError::None);
    }
    // No filler is added: a range of two and a half blocks goes out as two whole writes and a half
    // one. Whether it fits the plan from LinuxOffset is tested by CopyToPlayer before it writes.
    const BlockCopy copy{range.start, LinuxOffset, range.end - range.start, TransferBlockSize,
                         false};
    return CopyToPlayer(installer.file, player, copy, processMessages);
}

std::int64_t FileLengthOf(const std::string& path) {
    platform::OpenResult opened = platform::OpenForSharedRead(path);
    if (opened.error != platform::OpenError::None) {
        // The reason for the failed open is dropped here. An empty file gives 0, so callers should
        // test for a negative value.
        return -1;
    }
    return opened.file.Length();
}

} // namespace sorvex
