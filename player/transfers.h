// The raw block transfers between the player's disk and files. Each returns 1 when the copy
// completed and 0 on failure; each opens the player first, holds both sides exclusively, and
// closes both before it returns. The player is only ever written inside the plan of disk_map.h.
#pragma once

#include "player/player_drive.h"

#include <cstdint>
#include <functional>
#include <string>

namespace sorvex {

// Called once after every block written, with the bytes copied so far and in all, so that a
// window can handle its pending messages and a console can show progress.
using ProcessMessagesHook = std::function<void(std::int64_t bytesDone, std::int64_t bytesInAll)>;

// WriteFileToPlayer's selectors.
inline constexpr int BootSectorFile = 0;
inline constexpr int FirmwareFile = 1;

// A byte range of a file: from start up to, not including, end.
struct ImageRange {
    std::int64_t start = 0;
    std::int64_t end = 0;
};

// The player's bytes 0 to 511 into sectorZeroPath: one 512-byte block.
int SaveSectorZero(const PlayerDrive& drive, const std::string& sectorZeroPath,
                   const ProcessMessagesHook& processMessages = {});

// The player's bytes FirmwareOffset to FirmwareOffset + FirmwareDumpSize into firmwareDumpPath:
// 224 blocks of TransferBlockSize.
int DumpFirmwareArea(const PlayerDrive& drive, const std::string& firmwareDumpPath,
                     const ProcessMessagesHook& processMessages = {});

// BootSectorFile: filePath to byte 0 in 512-byte blocks. FirmwareFile: filePath to
// FirmwareOffset in TransferBlockSize blocks; a file larger than the firmware partition is
// refused. The last block goes out whole, zero-filled behind the file's end.
int WriteFileToPlayer(int selector, const PlayerDrive& drive, const std::string& filePath,
                      const ProcessMessagesHook& processMessages = {});

// The range of the installer's own file to LinuxOffset, in TransferBlockSize blocks with a short
// last one. A range outside the file or longer than the Linux partition is refused.
int WriteRootImage(const std::string& installerPath, ImageRange range, const PlayerDrive& drive,
                   const ProcessMessagesHook& processMessages = {});

// The length in bytes of a file or drive, or -1 when it cannot be opened.
std::int64_t FileLengthOf(const std::string& path);

} // namespace sorvex
