// The check that the player's own system image, in the saved firmware area, is whole: the new
// firmware carries it on, so a damaged one must be found before anything is written.
#pragma once

#include "disk/firmware_format.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace sorvex {

enum class OwnSystemProblem {
    None,
    NoHeader,          // no "]ih[" at 0x100
    NotVersion3,       // the format version at 0x10A is not 3
    NotAnImage,        // boot-table entry 0 is not of type "!ATA", or lies past the area
    OutsideTheArea,    // the image's data end past the area
    EntryPointOutside, // entryOffset is not less than len (always so when len is 0)
    ChecksumMismatch,  // the byte sum of the data is not chksum
};

// Boot-table entry 0, and where its data lie in the area.
struct OwnSystem {
    ImageEntry entry;
    std::int64_t dataOffset;
};

// found is set only when the answer is None.
OwnSystemProblem CheckOwnSystem(std::span<const std::uint8_t> firmwareArea, OwnSystem& found);

// The checks of CheckOwnSystem but the checksum, for an area of areaLength bytes of which only its
// head is at hand (the bytes up to the end of boot-table entry 0 at least): where the data lie.
// located is set only when the answer is None.
OwnSystemProblem LocateOwnSystem(std::span<const std::uint8_t> head, std::int64_t areaLength,
                                 OwnSystem& located);

// One English line saying that, and how, the player's own system is damaged.
std::string_view OwnSystemProblemText(OwnSystemProblem problem);

// The file that extracting image 0 from an area gives is this head, the entry's 40 bytes and
// zeros up to 0x200, then the image's data.
std::array<std::uint8_t, ExtractedImageHeadSize> ExtractedImageHeadFor(const ImageEntry& entry);

} // namespace sorvex
