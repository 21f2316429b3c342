// The firmware tool puts the first image at the master image's data (one sector behind its
// device offset in a version 3 firmware) and each later one on the next sector boundary; the
// master image runs from the first image's start to the loader's end. Fitting grows with the
// kernel's length alone, so the room is found by halving.
#include "layout/kernel_room.h"

#include "disk/disk_map.h"
#include "disk/firmware_format.h"
#include "layout/firmware_writes.h"

namespace sorvex {

namespace {

constexpr std::int64_t MasterDevOffset = 0x4400;
constexpr std::int64_t ImageAreaStart = MasterDevOffset + Version3DataShift;

constexpr std::int64_t RoundUpToSector(std::int64_t value) {
    return (value + SectorSize - 1) / SectorSize * SectorSize;
}

bool Fits(const Sector& sectorZero, const OwnSystem& started, std::int64_t ownSystemLength,
          std::int64_t kernelLength, std::int64_t loaderLength, std::int64_t rootImageLength) {
    const NewFirmwareSize size = PredictNewFirmware(ownSystemLength, kernelLength, loaderLength);
    return size.FirmwareLength <= FirmwarePartitionSize &&
           StagingPlace(sectorZero, started, size.FirmwareLength, size.MasterLength,
                        rootImageLength) >= 0;
}

} // namespace

NewFirmwareSize PredictNewFirmware(std::int64_t ownSystemLength, std::int64_t kernelLength,
                                   std::int64_t loaderLength) {
    const std::int64_t kernelAt = RoundUpToSector(ImageAreaStart + ownSystemLength);
    const std::int64_t loaderAt = RoundUpToSector(kernelAt + kernelLength);
    return {loaderAt + loaderLength, loaderAt - ImageAreaStart + loaderLength};
}

std::int64_t KernelRoom(const Sector& sectorZero, const OwnSystem& started,
                        std::int64_t ownSystemLength, std::int64_t loaderLength,
                        std::int64_t rootImageLength) {
    std::int64_t fits = -1;
    std::int64_t doesNot = FirmwarePartitionSize + 1;
    while (doesNot - fits > 1) {
        const std::int64_t middle = fits + (doesNot - fits) / 2;
        if (Fits(sectorZero, started, ownSystemLength, middle, loaderLength, rootImageLength)) {
            fits = middle;
        } else {
            doesNot = middle;
        }
    }
    return fits;
}

} // namespace sorvex
