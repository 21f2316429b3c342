// Where each transfer reads and writes; the copying itself is CopyBlocks.
#include "player/transfers.h"

#include "layout/disk_map.h"
#include "platform/file.h"
#include "player/block_copy.h"

namespace sorvex {

int SaveSectorZero(const PlayerDrive& drive, const std::string& sectorZeroPath,
                   const ProcessMessagesHook& processMessages) {
    const BlockCopy copy{PlayerSide::Source, 0, 0, SectorSize, SectorSize, true};
    return CopyBlocks(drive, sectorZeroPath, copy, processMessages);
}

int DumpFirmwareArea(const PlayerDrive& drive, const std::string& firmwareDumpPath,
                     const ProcessMessagesHook& processMessages) {
    const BlockCopy copy{PlayerSide::Source, FirmwareOffset,    0,
                         FirmwareDumpSize,   TransferBlockSize, true};
    return CopyBlocks(drive, firmwareDumpPath, copy, processMessages);
}

int WriteFileToPlayer(int selector, const PlayerDrive& drive, const std::string& filePath,
                      const ProcessMessagesHook& processMessages) {
    if (selector != BootSectorFile && selector != FirmwareFile) {
        return 0;
    }
    const std::int64_t length = FileLengthOf(filePath);
    if (length < 0 || (selector == FirmwareFile && length > FirmwarePartitionSize)) {
        return 0;
    }
    const BlockCopy copy = selector == BootSectorFile
                               ? BlockCopy{PlayerSide::Destination, 0, 0, length, SectorSize, true}
                               : BlockCopy{PlayerSide::Destination, 0,   FirmwareOffset, length,
                                           TransferBlockSize,       true};
    return CopyBlocks(drive, filePath, copy, processMessages);
}

int WriteRootImage(const std::string& installerPath, ImageRange range, const PlayerDrive& drive,
                   const ProcessMessagesHook& processMessages) {
    const std::int64_t length = FileLengthOf(installerPath);
    if (range.start < 0 || range.end < range.start || range.end > length) {
        return 0;
    }
    const BlockCopy copy{PlayerSide::Destination, range.start,       LinuxOffset,
                         range.end - range.start, TransferBlockSize, false};
    return CopyBlocks(drive, installerPath, copy, processMessages);
}

std::int64_t FileLengthOf(const std::string& path) {
    platform::OpenResult opened = platform::OpenForSharedRead(path);
    if (opened.error != platform::OpenError::None) {
        return -1;
    }
    return opened.file.Length();
}

} // namespace sorvex
