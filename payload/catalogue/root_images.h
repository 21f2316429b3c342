// The two root-filesystem images appended to the installer's own file, English then Japanese, and
// the checks that they are there before anything is written to the player.
#pragma once

#include "disk/image_range.h"

#include <cstdint>
#include <optional>
#include <string>

namespace sorvex {

inline constexpr std::int64_t EnglishImageSize = 32901120;
inline constexpr std::int64_t JapaneseImageSize = 32901120;

// The variants of WriteRootImage.
inline constexpr int EnglishImage = 0;
inline constexpr int JapaneseImage = 1;

// The variant's range, counted back from the end of an installer's file of that length. None when
// the file is too short to hold an executable part and both images, or the variant is unknown, so
// no range can ever reach before the file's start or into the executable part.
std::optional<ImageRange> RootImageRange(int variant, std::int64_t installerLength);

enum class RootImagesProblem {
    None,           // both images are carried where they should be
    FileUnreadable, // the installer's file cannot be opened or read
    FileTooShort,   // shorter than an executable part and both images
    NotExt3, // an image lacks the ext2 magic or the journal of ext3 where it should have them
};

// Whether the installer's file carries both images where they should be, or why not.
RootImagesProblem CheckRootImages(const std::string& installerPath);

} // namespace sorvex
