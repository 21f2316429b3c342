// The loader finds its images by their positions relative to its own place (the last image ends
// where it begins, rounded up to a sector), so each image's data lie that far before the loader in
// the master image; positions are taken in 64 bits.
#include "layout/installed_firmware.h"

#include "disk/disk_map.h"
#include "disk/firmware_format.h"

#include <algorithm>

namespace sorvex {

namespace {

// Recognises a master image by comparing its entry point with a given loader, then finds the
// images which that loader's table lists. SystemInsideOurFirmware compares the code first and
// takes slot 0 through LoaderTableImage, whose bounds its checksum pass relies on. The functions
// share no state; what ties them together is an OwnSystem whose data already lie inside the area,
// as CheckOwnSystem leaves it. AreaStartingSystem then turns a found system back into boot-table
// entry 0 of a copy of the area.
constexpr std::int64_t LoaderTableOffset = 0x100;
constexpr std::int64_t LoaderTableSlots = 5;
constexpr std::int64_t LoaderTableEnd = LoaderTableOffset + LoaderTableSlots * ImageEntrySize;

} // namespace

std::optional<OwnSystem> SystemInsideOurFirmware(std::span<const std::uint8_t> firmwareArea,
                                                 const OwnSystem& started,
                                                 std::span<const std::uint8_t> loader) {
    const std::int64_t dataEnd = started.dataOffset + started.entry.len;
    const std::int64_t loaderAt = started.dataOffset + started.entry.entryOffset;
    const auto loaderLength = static_cast<std::int64_t>(loader.size());
    // The larger of the two lengths counts, because both the comparison below and the table reads
    // must stay inside the image, even for a loader shorter than its table's end.
    if (loaderAt + std::max(loaderLength, LoaderTableEnd) > dataEnd) {
        return std::nullopt;
    }
    const auto code = firmwareArea.subspan(static_cast<std::size_t>(loaderAt));
    for (std::int64_t i = 0; i < loaderLength; ++i) {
        // Table bytes are left out of the comparison: they hold the positions, lengths and sums of
        // one particular firmware, so they differ from the loader as carried.
        const bool table = i >= LoaderTableOffset && i < LoaderTableEnd;
        if (!table && code[static_cast<std::size_t>(i)] != loader[static_cast<std::size_t>(i)]) {
            return std::nullopt;
        }
    }
    const std::optional<OwnSystem> first = LoaderTableImage(firmwareArea, started, 0);
    if (!first) {
        return std::nullopt;
    }
    const auto data =
        firmwareArea.subspan(static_cast<std::size_t>(first->dataOffset), first->entry.len);
    // An entry point equal to the length is already outside, so an empty image is refused here
    // too.
    if (first->entry.entryOffset >= first->entry.len || ByteSum(data) != first->entry.chksum) {
        return std::nullopt;
    }
    return first;
}

std::optional<OwnSystem> LoaderTableImage(std::span<const std::uint8_t> firmwareArea,
                                          const OwnSystem& started, int slot) {
    const std::int64_t dataEnd = started.dataOffset + started.entry.len;
    const std::int64_t loaderAt = started.dataOffset + started.entry.entryOffset;
    if (slot < 0 || slot >= LoaderTableSlots || loaderAt + LoaderTableEnd > dataEnd) {
        return std::nullopt;
    }
    const auto code = firmwareArea.subspan(static_cast<std::size_t>(loaderAt));
    const auto entryAt = [](std::int64_t at) {
        return static_cast<std::size_t>(LoaderTableOffset + at * ImageEntrySize);
    };
    std::int64_t last = -1;
    for (std::int64_t at = 0; at < LoaderTableSlots; ++at) {
        if (ReadImageEntry(code, entryAt(at)).type == AtaImageType) {
            last = at;
        }
    }
    const ImageEntry image = ReadImageEntry(code, entryAt(slot));
    if (image.type != AtaImageType) {
        return std::nullopt;
    }
    // The slot itself passed the type check above, so at least one image exists and last is not -1
    // here.
    const ImageEntry lastImage = ReadImageEntry(code, entryAt(last));
    const std::int64_t loaderPosition =
        (std::int64_t{lastImage.devOffset} + lastImage.len + SectorSize - 1) / SectorSize *
        SectorSize;
    // With 512-byte sectors, a last image at 0x5000 of 0x1234 bytes ends at 0x6234, which puts the
    // loader at 0x6400; an image at 0x4600 then lies 0x1E00 bytes before it. The checks keep its
    // data from starting before the master image or running into the loader.
    const std::int64_t before = loaderPosition - image.devOffset;
    if (before < 0 || before > loaderAt - started.dataOffset || image.len > before) {
        return std::nullopt;
    }
    // The entry keeps the table's own devOffset; only dataOffset is a place in the area.
    return OwnSystem{image, loaderAt - before};
}

// Positive for an image that passed CheckOwnSystem, since its entry point lies below its length.
std::int64_t LoaderLength(const OwnSystem& started) {
    return std::int64_t{started.entry.len} - started.entry.entryOffset;
}

std::vector<std::uint8_t> AreaStartingSystem(std::span<const std::uint8_t> firmwareArea,
                                             const OwnSystem& system) {
    std::vector<std::uint8_t> area(firmwareArea.begin(), firmwareArea.end());
    ImageEntry entry = system.entry;
    // The reverse of how a version 3 boot table is read: data lie Version3DataShift behind
    // devOffset, so the shift is taken off again. The table's devOffset would point elsewhere.
    entry.devOffset = static_cast<std::uint32_t>(system.dataOffset - Version3DataShift);
    WriteImageEntry(area, BootTableOffset, entry);
    return area;
}

} // namespace sorvex
