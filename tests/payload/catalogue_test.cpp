// The payload catalogue: each payload comes out whole and alone, the run-time library and unknown
// selectors write nothing, and a work file that cannot be written is reported. The root-image
// ranges and the check of the installer's file, on the real delivered installer.
#include "LoaderStore.h"
#include "disk/boot_sector_template.h"
#include "payload/catalogue/carried_payloads.h"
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

// The work files of the catalogue, by selector, in the directory.
struct WorkFile {
    unsigned selector;
    const char* name;
};
constexpr WorkFile CatalogueFiles[] = {{ToolPayload, "tool.bin"},
                                       {KernelPayload, "kernel"},
                                       {LoaderPayload, "loader"},
                                       {RuntimePayload, "cygwin1.dll"},
                                       {BootSectorPayload, "boot"}};

// Every work file of the catalogue in the directory, each holding ten bytes of its own.
void FillWorkFiles(const fixtures::TestDirectory& directory) {
    // The seed goes up by one with each row, from 1 for tool.bin to 5 for boot, so no two files
    // are filled from the same seed and bytes that land in the wrong file show up.
    std::uint32_t seed = 1;
    for (const WorkFile& file : CatalogueFiles) {
        fixtures::WriteFile(directory.File(file.name), fixtures::PatternBytes(10, seed++));
    }
}

// Reads the entries directly in the directory into a map by file name, so that comparing two maps
// finds a changed byte, a lost file and an extra one alike. Subdirectories are not descended into.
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
    // RuntimePayload has no row, because it writes nothing and is tested on its own below. The
    // first three expected contents are read from files on disk, the fourth is copied from the
    // template array.
    const Case cases[] = {
        {ToolPayload, "tool.bin", fixtures::ReadFile(CARRIED_TOOL)},
        {KernelPayload, "kernel", fixtures::ReadFile(KERNEL_BINARY)},
        {LoaderPayload, "loader", fixtures::ReadFile(LOADER_BINARY)},
        {BootSectorPayload, "boot", templateBytes},
    };
    std::int64_t carried = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        fixtures::TestDirectory directory;
        FillWorkFiles(directory);
        // The expected state is the state before with one entry replaced: for the kernel, the
        // other four files must still hold their ten bytes, and no sixth file may appear.
        auto expected = Contents(directory.Path());
        expected[c.file] = c.expected;
        // The work file held less than the payload before; another test covers more.
        ASSERT_TRUE(ExtractPayload(c.selector, directory.File(c.file)));
        EXPECT_EQ(Contents(directory.Path()), expected);
        carried += static_cast<std::int64_t>(c.expected.size());
    }
    EXPECT_EQ(LoaderStoreLength, fixtures::ReadFile(LOADER_BINARY).size());
    // What the install makes room for is what bringing every payload out writes.
    EXPECT_EQ(BroughtOutBytes(static_cast<std::int64_t>(CarriedKernel().size()),
                              static_cast<std::int64_t>(LoaderStoreLength)),
              carried);
}

TEST(ExtractPayload, CutsALongerWorkFileToThePayloadsLength) {
    fixtures::TestDirectory directory;
    FillWorkFiles(directory);
    const std::string bootSector = directory.File("boot");
    // FillWorkFiles left ten bytes here, fewer than the payload has, so the file is written again
    // with 5000. Were it overwritten without being cut, 4488 old bytes would remain behind the 512
    // new ones.
    fixtures::WriteFile(bootSector, fixtures::PatternBytes(5000, 9));
    ASSERT_TRUE(ExtractPayload(BootSectorPayload, bootSector));
    EXPECT_EQ(fixtures::SizeOf(bootSector), 512);
}

TEST(ExtractPayload, TheRuntimeLibraryAndUnassignedSelectorsWriteNothing) {
    fixtures::TestDirectory directory;
    FillWorkFiles(directory);
    const auto before = Contents(directory.Path());
    // The tool is linked statically: a "cygwin1.dll" of another program stays as it was.
    EXPECT_TRUE(ExtractPayload(RuntimePayload, directory.File("cygwin1.dll")));
    // The runtime selector succeeds without writing, while these three must fail. Each is tried on
    // all five names, 15 calls in all, so that a known file name cannot make up for the selector.
    for (const unsigned selector : {4u, 6u, 100u}) {
        for (const WorkFile& file : CatalogueFiles) {
            EXPECT_FALSE(ExtractPayload(selector, directory.File(file.name)))
                << selector << " " << file.name;
        }
    }
    EXPECT_EQ(Contents(directory.Path()), before);
}

TEST(ExtractPayload, ReportsAWorkFileThatCannotBeWritten) {
    fixtures::TestDirectory directory;
    for (const unsigned selector : {ToolPayload, KernelPayload, LoaderPayload, BootSectorPayload}) {
        // The directory "missing" was not made, so no file can be opened in it; the check after
        // the loop makes sure that the attempts did not create it either.
        EXPECT_FALSE(ExtractPayload(selector, directory.File("missing/work"))) << selector;
        EXPECT_FALSE(ExtractPayload(selector, "")) << selector;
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
    // With a length of both + 3000, the English image starts at length - both = 3000 and ends
    // where the Japanese one starts, which runs to the length itself: an end is one past the last
    // byte. The last row has a length that gives a range for either image, so only its variant, 2,
    // can be why it gets none.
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
        // Ends the test on a mismatch, since the lines below read c.expected whenever range holds
        // a value, which is undefined for an empty optional.
        ASSERT_EQ(range.has_value(), c.expected.has_value());
        if (range) {
            EXPECT_EQ(range->start, c.expected->start);
            EXPECT_EQ(range->end, c.expected->end);
        }
    }
}

TEST(RootImages, TheDeliveredInstallerEndsWithTheEnglishThenTheJapaneseImage) {
    const std::int64_t length = fixtures::SizeOf(DELIVERED_INSTALLER);
    // The sizes must add up first: with a byte too many or too few, the ranges counted back from
    // the end would miss the images, and the comparisons below would fail without telling why.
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
    EXPECT_EQ(CheckRootImages(DELIVERED_INSTALLER), RootImagesProblem::None);
}

TEST(RootImages, AFileWithoutBothImagesWhereTheyShouldBeFailsTheCheck) {
    fixtures::TestDirectory directory;
    const std::string shifted = directory.File("shifted");
    fs::copy_file(DELIVERED_INSTALLER, shifted);
    // Appends 512 zero bytes. Ranges counted back from the new end lie 512 bytes further on: the
    // English one begins 512 bytes into its image, and the Japanese one takes in the zeros.
    fixtures::WriteBytes(shifted, fixtures::SizeOf(shifted), Bytes(512, 0));
    const std::string patterns = fixtures::MakeInstallerFile(directory.File("patterns")).path;
    struct Case {
        const char* name;
        std::string path;
        RootImagesProblem expected;
    };
    const Case cases[] = {
        {"no such file", directory.File("absent"), RootImagesProblem::FileUnreadable},
        {"the linked executable alone", LINKED_INSTALLER, RootImagesProblem::FileTooShort},
        {"bytes appended behind the Japanese image", shifted, RootImagesProblem::NotExt3},
        {"images that are not ext3", patterns, RootImagesProblem::NotExt3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckRootImages(c.path), c.expected);
    }
}

} // namespace
} // namespace sorvex
