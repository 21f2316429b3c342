// The checks follow what the player reads when it boots: the header, the master image it loads,
// the loader's table inside that image, then each image the table points to; so each fault is
// named by the first thing the player would trip over. Positions are taken in 64 bits, where no
// sum of two 32-bit fields can wrap.
#include "layout/new_firmware_contents.h"

#include "disk/disk_map.h"

#include <algorithm>

namespace sorvex {

namespace {

constexpr std::int64_t LoaderTableOffset = 0x100;
constexpr std::int64_t ImagesInTable = 2;

struct Stretch {
    std::int64_t begin;
    std::int64_t end;

    bool Holds(const Stretch& inner) const { return inner.begin >= begin && inner.end <= end; }
};

std::span<const std::uint8_t> BytesOf(std::span<const std::uint8_t> firmware, Stretch stretch) {
    return firmware.subspan(static_cast<std::size_t>(stretch.begin),
                            static_cast<std::size_t>(stretch.end - stretch.begin));
}

// Loader-table entries give where the data lie in the file: the version shift is the boot table's.
Stretch DataOf(const ImageEntry& entry) {
    return {std::int64_t{entry.devOffset}, std::int64_t{entry.devOffset} + entry.len};
}

// The tool carries an extracted image's entry over whole but for where its data now lie.
bool IsTheOwnSystem(const ImageEntry& entry, const ImageEntry& ownSystem) {
    ImageEntry expected = ownSystem;
    expected.devOffset = entry.devOffset;
    return entry.type == AtaImageType && entry == expected;
}

} // namespace

NewFirmwareProblem CheckNewFirmwareContents(std::span<const std::uint8_t> newFirmware,
                                            const ImageEntry& ownSystem,
                                            std::span<const std::uint8_t> kernel) {
    if (newFirmware.empty()) {
        return NewFirmwareProblem::Missing;
    }
    if (static_cast<std::int64_t>(newFirmware.size()) > FirmwarePartitionSize) {
        return NewFirmwareProblem::TooLarge;
    }
    if (!HasFirmwareHeader(newFirmware)) {
        return NewFirmwareProblem::NoHeader;
    }
    const std::uint16_t version = FirmwareVersion(newFirmware);
    if (version != FirmwareVersion3) {
        return NewFirmwareProblem::NotVersion3;
    }
    const auto fileSize = static_cast<std::int64_t>(newFirmware.size());
    if (fileSize < static_cast<std::int64_t>(BootTableOffset + ImageEntrySize)) {
        return NewFirmwareProblem::MasterOutside;
    }
    const ImageEntry master = ReadImageEntry(newFirmware, BootTableOffset);
    const std::int64_t masterBegin = ImageDataOffset(master, version);
    const Stretch masterData = {masterBegin, masterBegin + master.len};
    if (master.type != AtaImageType || masterData.end > fileSize) {
        return NewFirmwareProblem::MasterOutside;
    }
    if (ByteSum(BytesOf(newFirmware, masterData)) != master.chksum) {
        return NewFirmwareProblem::MasterChecksum;
    }

    const std::int64_t tableBegin = masterData.begin + master.entryOffset + LoaderTableOffset;
    const std::int64_t entrySize = ImageEntrySize;
    if (!masterData.Holds({tableBegin, tableBegin + ImagesInTable * entrySize})) {
        return NewFirmwareProblem::LoaderTableOutside;
    }
    const ImageEntry system = ReadImageEntry(newFirmware, static_cast<std::size_t>(tableBegin));
    const ImageEntry carried =
        ReadImageEntry(newFirmware, static_cast<std::size_t>(tableBegin + entrySize));

    if (!IsTheOwnSystem(system, ownSystem)) {
        return NewFirmwareProblem::SystemNotImage0;
    }
    if (!masterData.Holds(DataOf(system))) {
        return NewFirmwareProblem::ImageOutsideMaster;
    }
    if (ByteSum(BytesOf(newFirmware, DataOf(system))) != system.chksum) {
        return NewFirmwareProblem::ImageChecksum;
    }

    if (carried.type != AtaImageType || carried.len != kernel.size() ||
        carried.chksum != ByteSum(kernel)) {
        return NewFirmwareProblem::KernelNotImage1;
    }
    if (!masterData.Holds(DataOf(carried))) {
        return NewFirmwareProblem::ImageOutsideMaster;
    }
    // A sum lets two bytes trade places unseen; the kernel is at hand, so its bytes are compared.
    const std::span<const std::uint8_t> carriedBytes = BytesOf(newFirmware, DataOf(carried));
    if (!std::equal(carriedBytes.begin(), carriedBytes.end(), kernel.begin(), kernel.end())) {
        return NewFirmwareProblem::ImageChecksum;
    }
    return NewFirmwareProblem::None;
}

std::string_view NewFirmwareProblemText(NewFirmwareProblem problem) {
    switch (problem) {
    case NewFirmwareProblem::None:
        return "The new firmware holds the player's own system and the kernel as they went in.";
    case NewFirmwareProblem::Missing:
        return "The tool built no new firmware.";
    case NewFirmwareProblem::TooLarge:
        return "The new firmware is larger than the firmware partition.";
    case NewFirmwareProblem::NoHeader:
        return "The new firmware has no firmware header.";
    case NewFirmwareProblem::NotVersion3:
        return "The new firmware is not of format version 3.";
    case NewFirmwareProblem::MasterOutside:
        return "The new firmware's master image is missing or reaches past the end of the file.";
    case NewFirmwareProblem::MasterChecksum:
        return "The new firmware's master image fails its checksum.";
    case NewFirmwareProblem::LoaderTableOutside:
        return "The new firmware's loader table does not lie inside its master image.";
    case NewFirmwareProblem::SystemNotImage0:
        return "The new firmware's loader table does not list the player's own system as its "
               "first image.";
    case NewFirmwareProblem::KernelNotImage1:
        return "The new firmware's loader table does not list the kernel as its second image.";
    case NewFirmwareProblem::ImageOutsideMaster:
        return "An image in the new firmware's loader table lies outside its master image.";
    case NewFirmwareProblem::ImageChecksum:
        return "An image in the new firmware does not hold the bytes that went in.";
    }
    return "";
}

} // namespace sorvex
