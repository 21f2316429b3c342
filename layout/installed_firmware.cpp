// The loader finds its images by their positions relative to its own place (the last image ends
// where it begins, rounded up to a sector), so image 0's data lie that far before the loader in
// the master image; positions are taken in 64 bits.
#include "layout/installed_firmware.h"

#include "disk/disk_map.h"
#include "disk/firmware_format.h"

#include <algorithm>

namespace sorvex {

namespace {

constexpr std::int64_t LoaderTableOffset = 0x100;
constexpr std::int64_t LoaderTableSlots = 5;

} // namespace

std::optional<OwnSystem> SystemInsideOurFirmware(std::span<const std::uint8_t> firmwareArea,
                                                 const OwnSystem& started,
                                                 std::span<const std::uint8_t> loader) {
    const std::int64_t dataEnd = started.dataOffset + started.entry.len;
    const std::int64_t loaderAt = started.dataOffset + started.entry.entryOffset;
    const auto loaderLength = static_cast<std::int64_t>(loader.size());
    const std::int64_t tableEnd = LoaderTableOffset + LoaderTableSlots * ImageEntrySize;
    if (loaderAt + std::max(loaderLength, tableEnd) > dataEnd) {
        return std::nullopt;
    }
    const auto code = firmwareArea.subspan(static_cast<std::size_t>(loaderAt));
    for (std::int64_t i = 0; i < loaderLength; ++i) {
        const bool table = i >= LoaderTableOffset && i < tableEnd;
        if (!table && code[static_cast<std::size_t>(i)] != loader[static_cast<std::size_t>(i)]) {
            return std::nullopt;
        }
    }
    std::int64_t last = -1;
    for (std::int64_t slot = 0; slot < LoaderTableSlots; ++slot) {
        if (ReadImageEntry(code,
                           static_cast<std::size_t>(LoaderTableOffset + slot * ImageEntrySize))
                .type == AtaImageType) {
            last = slot;
        }
    }
    const ImageEntry first = ReadImageEntry(code, LoaderTableOffset);
    if (last < 0 || first.type != AtaImageType) {
        return std::nullopt;
    }
    const ImageEntry lastImage =
        ReadImageEntry(code, static_cast<std::size_t>(LoaderTableOffset + last * ImageEntrySize));
    const std::int64_t loaderPosition =
        (std::int64_t{lastImage.devOffset} + lastImage.len + SectorSize - 1) / SectorSize *
        SectorSize;
    const std::int64_t before = loaderPosition - first.devOffset;
    if (before < 0 || before > loaderAt - started.dataOffset || first.len > before) {
        return std::nullopt;
    }
    const std::int64_t dataOffset = loaderAt - before;
    const auto data = firmwareArea.subspan(static_cast<std::size_t>(dataOffset), first.len);
    if (first.entryOffset >= first.len || ByteSum(data) != first.chksum) {
        return std::nullopt;
    }
    return OwnSystem{first, dataOffset};
}

std::vector<std::uint8_t> AreaStartingSystem(std::span<const std::uint8_t> firmwareArea,
                                             const OwnSystem& system) {
    std::vector<std::uint8_t> area(firmwareArea.begin(), firmwareArea.end());
    ImageEntry entry = system.entry;
    entry.devOffset = static_cast<std::uint32_t>(system.dataOffset - Version3DataShift);
    WriteImageEntry(area, BootTableOffset, entry);
    return area;
}

} // namespace sorvex
