// The ranges are counted back from the file's end; the check reads only each image's superblock.
#include "payload/catalogue/root_images.h"

#include "platform/file.h"

#include <array>

namespace sorvex {

namespace {

// The superblock lies 1,024 bytes into an ext2/ext3 file system.
constexpr std::int64_t SuperblockOffset = 1024;
constexpr std::size_t MagicOffset = 56;        // 0xEF53, little-endian
constexpr std::size_t CompatibleFeatures = 92; // 32-bit, little-endian
constexpr std::uint8_t HasJournal = 0x04;      // in the lowest byte of the compatible features

// Reads the first 128 bytes of the superblock, enough to cover both offsets used here; a failed or
// short read counts as no ext3.
bool CarriesExt3(platform::File& file, std::int64_t imageStart) {
    std::array<std::uint8_t, 128> superblock{};
    if (file.ReadAt(imageStart + SuperblockOffset, superblock) !=
        static_cast<std::int64_t>(superblock.size())) {
        return false;
    }
    // The magic is compared byte by byte, low byte first, so the result does not depend on the
    // processor's byte order.
    return superblock[MagicOffset] == 0x53 && superblock[MagicOffset + 1] == 0xEF &&
           (superblock[CompatibleFeatures] & HasJournal) != 0;
}

} // namespace

std::optional<ImageRange> RootImageRange(int variant, std::int64_t installerLength) {
    // Equality is refused too: a file of exactly 65,802,240 bytes would be all images, with no
    // executable part.
    if (installerLength <= EnglishImageSize + JapaneseImageSize) {
        return std::nullopt;
    }
    switch (variant) {
    case EnglishImage:
        // The end is exclusive: for a length of 70,000,000, English is 4,197,760 to 37,098,880 and
        // Japanese runs from there to 70,000,000.
        return ImageRange{installerLength - EnglishImageSize - JapaneseImageSize,
                          installerLength - JapaneseImageSize};
    case JapaneseImage:
        return ImageRange{installerLength - JapaneseImageSize, installerLength};
    default:
        return std::nullopt;
    }
}

RootImagesProblem CheckRootImages(const std::string& installerPath) {
    platform::OpenResult opened = platform::OpenForSharedRead(installerPath);
    if (opened.error != platform::OpenError::None) {
        return RootImagesProblem::FileUnreadable;
    }
    const std::int64_t length = opened.file.Length();
    // Must come before the ranges are worked out, or a failed length query would be reported as a
    // file too short.
    if (length < 0) {
        return RootImagesProblem::FileUnreadable;
    }
    for (const int variant : {EnglishImage, JapaneseImage}) {
        const std::optional<ImageRange> range = RootImageRange(variant, length);
        // Both variants are known ones, so an empty range here can only mean the length.
        if (!range) {
            return RootImagesProblem::FileTooShort;
        }
        if (!CarriesExt3(opened.file, range->start)) {
            return RootImagesProblem::NotExt3;
        }
    }
    return RootImagesProblem::None;
}

} // namespace sorvex
