// Positions here are disk bytes unless named as partition offsets; the firmware partition starts
// at FirmwareOffset in both tables, old and new.
#include "layout/firmware_writes.h"

#include "disk/disk_map.h"
#include "disk/firmware_format.h"

#include <algorithm>

namespace sorvex {

namespace {

constexpr std::int64_t LoaderTableOffset = 0x100;
constexpr std::int64_t LoaderTableSlots = 5;

constexpr std::int64_t RoundUp(std::int64_t value, std::int64_t unit) {
    return (value + unit - 1) / unit * unit;
}

// The first place from `earliest` where `length` bytes fit before `limit`, or -1.
std::int64_t PlaceFrom(std::int64_t earliest, std::int64_t length, std::int64_t limit) {
    const std::int64_t place = RoundUp(earliest, SectorSize);
    return place + length <= limit ? place : -1;
}

} // namespace

// Under the root image the copy is gone once the root image is written. Elsewhere it must lie
// inside the new firmware partition: the Linux partition behind a root image shorter than the
// copy's place is left as it was.
std::int64_t StagingPlace(const Sector& sectorZero, const OwnSystem& ownSystem,
                          std::int64_t firmwareLength, std::int64_t masterLength,
                          std::int64_t rootImageLength) {
    const std::int64_t copyLength = RoundUp(masterLength, SectorSize);
    const PartitionEntry old = ReadPartitionEntry(sectorZero, 1);
    const std::int64_t oldEnd = (std::int64_t{old.firstSector} + old.sectorCount) * SectorSize;
    const std::int64_t finalEnd = FirmwareOffset + RoundUp(firmwareLength, TransferBlockSize);
    const std::int64_t ownSystemEnd = FirmwareOffset + ownSystem.dataOffset + ownSystem.entry.len;
    const std::int64_t place =
        PlaceFrom(std::max({LinuxOffset, finalEnd, ownSystemEnd}), copyLength,
                  std::min({oldEnd, LinuxOffset + rootImageLength, PlanEnd}));
    return place >= 0 ? place
                      : PlaceFrom(std::max(finalEnd, ownSystemEnd), copyLength,
                                  std::min(oldEnd, LinuxOffset));
}

WriteOrderProblem PlanFirmwareWrites(const Sector& sectorZero, const OwnSystem& ownSystem,
                                     std::span<const std::uint8_t> newFirmware,
                                     std::int64_t rootImageLength, FirmwareWrites& writes) {
    const auto firmwareLength = static_cast<std::int64_t>(newFirmware.size());
    if (FirmwareVersion(newFirmware) != FirmwareVersion3 ||
        firmwareLength < static_cast<std::int64_t>(BootTableOffset) + SectorSize) {
        return WriteOrderProblem::NotAFirmware;
    }
    const ImageEntry master = ReadImageEntry(newFirmware, BootTableOffset);
    const std::int64_t masterData = ImageDataOffset(master, FirmwareVersion3);
    const std::int64_t masterEnd = masterData + master.len;
    const std::int64_t tableBegin = masterData + master.entryOffset + LoaderTableOffset;
    if (master.type != AtaImageType || masterEnd > firmwareLength ||
        tableBegin + static_cast<std::int64_t>(ImageEntrySize) > masterEnd) {
        return WriteOrderProblem::NotAFirmware;
    }

    const std::int64_t finalLength = RoundUp(firmwareLength, TransferBlockSize);
    const std::int64_t copyLength = RoundUp(master.len, SectorSize);
    const std::int64_t place =
        StagingPlace(sectorZero, ownSystem, firmwareLength, master.len, rootImageLength);
    if (place < 0) {
        return WriteOrderProblem::NoStagingPlace;
    }

    writes.Firmware.assign(newFirmware.begin(), newFirmware.end());
    writes.Firmware.resize(static_cast<std::size_t>(finalLength), 0);
    writes.StagingPosition = place;
    writes.StagedCopy.assign(newFirmware.begin() + masterData, newFirmware.begin() + masterEnd);
    writes.StagedCopy.resize(static_cast<std::size_t>(copyLength), 0);

    // The loader finds the images by their positions relative to its own, so moving every
    // position of its table by the same distance keeps the copy whole where it lies.
    const std::int64_t stagedData = place - FirmwareOffset;
    const auto shift = static_cast<std::uint32_t>(stagedData - masterData);
    for (std::int64_t slot = 0; slot < LoaderTableSlots; ++slot) {
        const std::int64_t at = tableBegin - masterData + slot * ImageEntrySize;
        if (masterData + at + static_cast<std::int64_t>(ImageEntrySize) > masterEnd) {
            break;
        }
        ImageEntry image = ReadImageEntry(writes.StagedCopy, static_cast<std::size_t>(at));
        if (image.type == AtaImageType) {
            image.devOffset += shift;
            WriteImageEntry(writes.StagedCopy, static_cast<std::size_t>(at), image);
        }
    }

    ImageEntry staged = master;
    staged.devOffset = static_cast<std::uint32_t>(stagedData - Version3DataShift);
    staged.chksum = ByteSum(std::span<const std::uint8_t>(writes.StagedCopy).first(master.len));
    std::copy_n(writes.Firmware.begin() + static_cast<std::ptrdiff_t>(BootTableOffset), SectorSize,
                writes.StagedBootTable.begin());
    WriteImageEntry(writes.StagedBootTable, 0, staged);
    return WriteOrderProblem::None;
}

std::string_view WriteOrderProblemText(WriteOrderProblem problem) {
    switch (problem) {
    case WriteOrderProblem::NotAFirmware:
        return "the new firmware's master image or loader table is not where it must be";
    case WriteOrderProblem::NoStagingPlace:
        return "its firmware partition has no room for a copy of the new firmware beside the old "
               "one, which keeps the player able to start if the install is cut off";
    case WriteOrderProblem::None:
        break;
    }
    return "";
}

} // namespace sorvex
