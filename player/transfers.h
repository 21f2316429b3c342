// The raw block transfers between the player's disk and files. The player is held by the caller
// through one exclusive handle (HoldPlayer) for every transfer of an install, so no other program
// can get between two of them; the file on the other side is opened and closed by each transfer.
// The player is only ever written inside the plan of disk_map.h.
#pragma once

#include "disk/image_range.h"
#include "disk/sector.h"
#include "platform/file.h"
#include "player/player_drive.h"
#include "player/transfer_failure.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace sorvex {

// Called once after every block, with the bytes copied so far and in all, so that a window can
// handle its pending messages and a console can show progress.
using ProcessMessagesHook = std::function<void(std::int64_t bytesDone, std::int64_t bytesInAll)>;

// Opens the player's drive for the whole install: exclusively, reading and writing, write-through
// and uncached.
platform::OpenResult HoldPlayer(const PlayerDrive& drive);

// The player's bytes from position into `into`, in blocks of blockSize (the last one shorter).
TransferResult ReadFromPlayer(platform::File& player, std::int64_t position,
                              std::span<std::uint8_t> into, std::int64_t blockSize,
                              const ProcessMessagesHook& processMessages = {});

// Whether the player's disk holds `expected` from position: read back from the disk in blocks of
// blockSize through one buffer and compared as they come, so no second copy of the bytes is
// needed. `holds` is set only when the reads succeed.
TransferResult PlayerHolds(platform::File& player, std::int64_t position,
                           std::span<const std::uint8_t> expected, std::int64_t blockSize,
                           bool& holds);

// Bytes read from the player into a work file: created anew, held exclusively while written, and
// on disk before this returns.
TransferResult SaveToWorkFile(std::span<const std::uint8_t> bytes, const std::string& path);

// The player's sector 0, as read through the held handle, into sectorZeroPath.
inline TransferResult SaveSectorZero(const Sector& sectorZero, const std::string& sectorZeroPath) {
    return SaveToWorkFile(sectorZero, sectorZeroPath);
}

// The player's bytes FirmwareOffset to FirmwareOffset + FirmwareDumpSize: read in 224 blocks of
// TransferBlockSize into `area`, then saved to firmwareDumpPath.
TransferResult DumpFirmwareArea(platform::File& player, std::span<std::uint8_t> area,
                                const std::string& firmwareDumpPath,
                                const ProcessMessagesHook& processMessages = {});

// Bytes held in memory to the player from position, in blocks of blockSize (the last one
// shorter). The bytes must be whole sectors; nothing is written when they are not, or when any of
// them would land outside the plan. What the install writes this way is exactly what it checked,
// never a file that could have changed since.
TransferResult WriteToPlayer(platform::File& player, std::int64_t position,
                             std::span<const std::uint8_t> bytes, std::int64_t blockSize,
                             const ProcessMessagesHook& processMessages = {});

// Where a read of the player comes from: the system's cache, kept in step with every write, or the
// disk itself, to read back what a write left there.
enum class ReadFrom { Cache, Disk };

// Reads the player from position, length bytes in blocks of blockSize, each handed to `take` with
// the bytes read before it, so that no copy of the whole stretch is needed.
TransferResult ReadPlayerInBlocks(
    platform::File& player, std::int64_t position, std::int64_t length, std::int64_t blockSize,
    ReadFrom from,
    const std::function<void(std::int64_t done, std::span<const std::uint8_t> block)>& take,
    const ProcessMessagesHook& processMessages = {});

// The range of the installer's own file to LinuxOffset, in TransferBlockSize blocks with a short
// last one. The installer's file is only read, shared with anyone else who reads it. A range
// outside the file or longer than the Linux partition is refused.
TransferResult WriteRootImage(const std::string& installerPath, ImageRange range,
                              platform::File& player,
                              const ProcessMessagesHook& processMessages = {});

// The length in bytes of a file or drive, or -1 when it cannot be opened.
std::int64_t FileLengthOf(const std::string& path);

} // namespace sorvex
