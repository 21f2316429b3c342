// The payload catalogue: each payload comes out whole and alone, the run-time library and unknown
// selectors write nothing, and a work file that cannot be written is reported. The root-image
// ranges and the check of the installer's file, on the real delivered installer.
#include "LoaderStore.h"
#include "layout/boot_sector_template.h"
#include "payload/catalogue/payload_store.h"
#include "payload/catalogue/root_images.h"
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/player_test_disk.h"
#include "tests/fixtures/test_directory.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>

namespace sorvex {
namespace {

using fixtures::Bytes;
namespace fs = std::filesystem;

// Every work file of the catalogue in the directory, each holding ten bytes of its own.
WorkFiles FilledWorkFiles(const fixtures::TestDirectory& directory) {
    WorkFiles files;
    files.Directory = directory.Path() + "/";
    files.ToolPath = directory.File("tool.bin");
    files.KernelPath = directory.File("kernel");
    files.LoaderPath = directory.File("loader");
    files.RuntimePath = directory.File("cygwin1.dll");
    files.BootSectorPath = directory.File("boot");
    std::uint32_t seed = 1;
    for (const std::string* path : {&files.ToolPath, &files.KernelPath, &files.LoaderPath,
                                    &files.RuntimePath, &files.BootSectorPath}) {
        fixtures::WriteFile(*path, fixtures::PatternBytes(10, seed++));
    }
    return files;
}

std::map<std::string, Bytes> Contents(const std::string& directory) {
    std::map<std::string, Bytes> contents;
    for (const auto& entry : fs::directory_iterator(directory)) {
        contents[entry.path().filename().string()] = fixtures::ReadFile(entry.path().string());
    }
    return contents;
}

TEST(ExtractPayload, WritesEachPayloadWholeToItsOwnWorkFileAlone) {
    const Bytes templateBytes(BootSectorTemplate.begin(), BootSectorTemplate.end());
    struct Case {
        unsigned selector;
        const char* file;
        Bytes expected;
    };
    const Case cases[] = {
        {ToolPayload, "tool.bin", fixtures::ReadFile(CARRIED_TOOL)},
        {KernelPayload, "kernel", fixtures::ReadFile(KERNEL_BINARY)},
        {LoaderPayload, "loader", fixtures::ReadFile(LOADER_BINARY)},
        {BootSectorPayload, "boot", templateBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        fixtures::TestDirectory directory;
        const WorkFiles files = FilledWorkFiles(directory);
        auto expected = Contents(directory.Path());
        expected[c.file] = c.expected;
        // The work file held less than the payload before; another test covers more.
        ASSERT_TRUE(ExtractPayload(c.selector, files));
        EXPECT_EQ(Contents(directory.Path()), expected);
    }
    EXPECT_EQ(LoaderStoreLength, fixtures::ReadFile(LOADER_BINARY).size());
}

TEST(ExtractPayload, CutsALongerWorkFileToThePayloadsLength) {
    fixtures::TestDirectory directory;
    const WorkFiles files = FilledWorkFiles(directory);
    fixtures::WriteFile(files.BootSectorPath, fixtures::PatternBytes(5000, 9));
    ASSERT_TRUE(ExtractPayload(BootSectorPayload, files));
    EXPECT_EQ(fixtures::SizeOf(files.BootSectorPath), 512);
}

TEST(ExtractPayload, TheRuntimeLibraryAndUnassignedSelectorsWriteNothing) {
    fixtures::TestDirectory directory;
    const WorkFiles files = FilledWorkFiles(directory);
    const auto before = Contents(directory.Path());
    // The tool is linked statically: a "cygwin1.dll" of another program stays as it was.
    EXPECT_TRUE(ExtractPayload(RuntimePayload, files));
    for (const unsigned selector : {4u, 6u, 100u}) {
        EXPECT_FALSE(ExtractPayload(selector, files)) << selector;
    }
    EXPECT_EQ(Contents(directory.Path()), before);
}

TEST(ExtractPayload, ReportsAWorkFileThatCannotBeWritten) {
    fixtures::TestDirectory directory;
    WorkFiles unnamed;
    WorkFiles nowhere = FilledWorkFiles(directory);
    for (std::string* path :
         {&nowhere.ToolPath, &nowhere.KernelPath, &nowhere.LoaderPath, &nowhere.BootSectorPath}) {
        *path = directory.File("missing/") + fs::path(*path).filename().string();
    }
    for (const unsigned selector : {ToolPayload, KernelPayload, LoaderPayload, BootSectorPayload}) {
        EXPECT_FALSE(ExtractPayload(selector, nowhere)) << selector;
        EXPECT_FALSE(ExtractPayload(selector, unnamed)) << selector;
    }
    EXPECT_FALSE(fs::exists(directory.File("missing")));
}

TEST(RootImageRange, CountsBackFromTheFilesEnd) {
    constexpr std::int64_t both = EnglishImageSize + JapaneseImageSize;
    struct Case {
        std::int64_t length;
        int variant;
        std::optional<ImageRange> expected;
    };
    const Case cases[] = {
        {both + 3000, EnglishImage, ImageRange{3000, 3000 + EnglishImageSize}},
        {both + 3000, JapaneseImage, ImageRange{3000 + EnglishImageSize, both + 3000}},
        {both + 1, EnglishImage, ImageRange{1, 1 + EnglishImageSize}},
        // No executable part left, or less than both images: no range at all.
        {both, EnglishImage, std::nullopt},
        {both, JapaneseImage, std::nullopt},
        {EnglishImageSize, JapaneseImage, std::nullopt},
        {-1, JapaneseImage, std::nullopt},
        {both + 3000, 2, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " variant " << c.variant);
        const auto range = RootImageRange(c.variant, c.length);
        ASSERT_EQ(range.has_value(), c.expected.has_value());
        if (range) {
            EXPECT_EQ(range->start, c.expected->start);
            EXPECT_EQ(range->end, c.expected->end);
        }
    }
}

TEST(RootImages, TheDeliveredInstallerEndsWithTheEnglishThenTheJapaneseImage) {
    const std::int64_t length = fixtures::SizeOf(DELIVERED_INSTALLER);
    ASSERT_EQ(length, fixtures::SizeOf(LINKED_INSTALLER) + EnglishImageSize + JapaneseImageSize);
    EXPECT_EQ(fixtures::ReadBytes(DELIVERED_INSTALLER, 0, fixtures::SizeOf(LINKED_INSTALLER)),
              fixtures::ReadFile(LINKED_INSTALLER));
    const auto english = RootImageRange(EnglishImage, length);
    const auto japanese = RootImageRange(JapaneseImage, length);
    ASSERT_TRUE(english && japanese);
    EXPECT_EQ(fixtures::ReadBytes(DELIVERED_INSTALLER, english->start, EnglishImageSize),
              fixtures::ReadFile(ENGLISH_IMAGE));
    EXPECT_EQ(fixtures::ReadBytes(DELIVERED_INSTALLER, japanese->start, JapaneseImageSize),
              fixtures::ReadFile(JAPANESE_IMAGE));
    EXPECT_EQ(CheckRootImages(DELIVERED_INSTALLER), RootImagesCheck::Carried);
}

TEST(RootImages, AFileWithoutBothImagesWhereTheyShouldBeFailsTheCheck) {
    fixtures::TestDirectory directory;
    const std::string shifted = directory.File("shifted");
    fs::copy_file(DELIVERED_INSTALLER, shifted);
    fixtures::WriteBytes(shifted, fixtures::SizeOf(shifted), Bytes(512, 0));
    const std::string patterns = fixtures::MakeInstallerFile(directory.File("patterns")).path;
    struct Case {
        const char* name;
        std::string path;
        RootImagesCheck expected;
    };
    const Case cases[] = {
        {"no such file", directory.File("absent"), RootImagesCheck::FileUnreadable},
        {"the linked executable alone", LINKED_INSTALLER, RootImagesCheck::FileTooShort},
        {"bytes appended behind the Japanese image", shifted, RootImagesCheck::NotExt3},
        {"images that are not ext3", patterns, RootImagesCheck::NotExt3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckRootImages(c.path), c.expected);
    }
}

} // namespace
} // namespace sorvex
