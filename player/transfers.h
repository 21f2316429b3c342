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

// WriteFileToPlayer's selectors.
inline constexpr int BootSectorFile = 0;
inline constexpr int FirmwareFile = 1;

// Opens the player's drive for the whole install: exclusively, reading and writing, write-through
// and uncached.
platform::OpenResult HoldPlayer(const PlayerDrive& drive);

// The player's bytes from position into `into`, in blocks of blockSize (the last one shorter).
TransferResult ReadFromPlayer(platform::File& player, std::int64_t position,
                              std::span<std::uint8_t> into, std::int64_t blockSize,
                              const ProcessMessagesHook& processMessages = {});

// Whether the player still holds `expected` from position: read in blocks of blockSize through
// one buffer and compared as they come, so no second copy of the bytes is needed. `holds` is set
// only when the reads succeed.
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

// BootSectorFile: filePath to byte 0 in 512-byte blocks. FirmwareFile: filePath to
// FirmwareOffset in TransferBlockSize blocks; a file larger than the firmware partition is
// refused. The last block goes out whole, zero-filled behind the file's end.
TransferResult WriteFileToPlayer(int selector, platform::File& player, const std::string& filePath,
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
