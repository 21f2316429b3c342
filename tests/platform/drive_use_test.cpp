// Whether a drive image is in use, on every system: held by another installer's exclusive open, as
// the drive directory's images are during an install.
#include "platform/drive_use.h"
#include "platform/file.h"
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/test_directory.h"

#include <functional>
#include <gtest/gtest.h>

namespace sorvex::platform {
namespace {

using fixtures::TestDirectory;

TEST(DriveInUse, AnImageIsInUseWhileAnotherInstallerHoldsIt) {
    TestDirectory directory;
    const std::string image = directory.File("drive0.img");
    fixtures::MakeSparseFile(image, 65536);
    const std::function<OpenResult()> holders[] = {
        [&] { return OpenForExclusiveRead(image); },
        [&] { return OpenForExclusiveWrite(image, Creation::OpenExisting); },
    };
    // Each opener is a lambda, so the image is opened only when its turn in the loop comes. Opened
    // together, the two exclusive holds would collide on the one image.
    for (const auto& hold : holders) {
        {
            // The inner block bounds the hold: holder is destroyed at its closing brace, which
            // must come before the second DriveInUse call for that call to find the image free
            // again.
            const OpenResult holder = hold();
            ASSERT_EQ(holder.error, OpenError::None);
            const DriveUse use = DriveInUse(image);
            EXPECT_TRUE(use.InUse);
            EXPECT_EQ(use.What, image);
            EXPECT_EQ(use.MountPoint, "");
        }
        const DriveUse released = DriveInUse(image);
        EXPECT_FALSE(released.InUse) << released.What;
        EXPECT_EQ(released.What, "");
    }
}

TEST(DriveInUse, KeepsNothingOpenThatWouldStandInTheInstallersWay) {
    TestDirectory directory;
    const std::string image = directory.File("drive0.img");
    fixtures::MakeSparseFile(image, 65536);
    // This call has to come first, since the exclusive open below is what would fail if the query
    // had left a descriptor or lock of its own behind.
    ASSERT_FALSE(DriveInUse(image).InUse);
    EXPECT_EQ(OpenForExclusiveWrite(image, Creation::OpenExisting).error, OpenError::None);
}

TEST(DriveInUse, WhatCannotBeLookedAtIsNotInUse) {
    TestDirectory directory;
    // A missing file and an empty path both give a plain "not in use" with no name, not an error.
    for (const std::string& path : {directory.File("absent.img"), std::string()}) {
        const DriveUse use = DriveInUse(path);
        EXPECT_FALSE(use.InUse) << path;
        EXPECT_EQ(use.What, "");
    }
}

} // namespace
} // namespace sorvex::platform
