// The artwork: the committed files are what the script makes, in the formats the window needs,
// and they are what the program carries.
#include "shell/window/artwork.h"
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/test_directory.h"

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace fixtures = sorvex::fixtures;
using fixtures::Bytes;

// Checks the artwork byte by byte, without an image library: Le and Be32 pick numbers out of the
// file headers, and the tests compare them with the sizes and formats wanted. The committed folder
// is the reference for the other two checks, against a new run of the script in a temporary
// directory and against the data linked into the program. A changed picture therefore has to be
// changed in the script, the folder and the program together.
Bytes Read(const fs::path& path) {
    return fixtures::ReadFile(path);
}

// Goes from the highest byte down, shifting the earlier ones up: 06 7A 00 00 gives 0, 0, 0x7A and
// then 0x7A06, which is 31238. A size above 4 would push bytes out of the result, and at() throws
// if the file is too short.
std::uint32_t Le(const Bytes& b, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = value << 8 | b.at(at + static_cast<std::size_t>(i));
    }
    return value;
}

// PNG stores the high byte first. The bytes are widened before the shift because a value from 0x80
// up, moved 24 places, would not fit a signed int.
std::uint32_t Be32(const Bytes& b, std::size_t at) {
    return std::uint32_t{b.at(at)} << 24 | std::uint32_t{b.at(at + 1)} << 16 |
           std::uint32_t{b.at(at + 2)} << 8 | b.at(at + 3);
}

const fs::path Committed = ART_DIR;
// What the script makes beyond these names is not compared.
const char* const Files[] = {"english.bmp", "japanese.bmp", "player-icon.png", "player-icon.ico",
                             "player-icon-128.png"};

TEST(Artwork, ScriptMakesTheCommittedFilesAgain) {
    const fixtures::TestDirectory out;
    const std::string command = "python3 " + fixtures::Quoted(Committed / "make-art.py") + " " +
                                fixtures::Quoted(out.Path());
    ASSERT_EQ(fixtures::Run(command), 0) << command;
    for (const char* name : Files) {
        EXPECT_EQ(Read(out.File(name)), Read(Committed / name)) << name;
    }
}

TEST(Artwork, PicturesAreGreyBitmapsOf116By260AndOnlyJapaneseHasATitle) {
    const Bytes english = Read(Committed / "english.bmp");
    const Bytes japanese = Read(Committed / "japanese.bmp");
    for (const Bytes& bmp : {english, japanese}) {
        // 14 + 40 bytes of headers, 256 * 4 of palette and 116 * 260 of pixels make 31238. A row
        // of 116 is a multiple of 4 and needs no padding.
        ASSERT_EQ(bmp.size(), 31238u);
        EXPECT_EQ(bmp[0], 'B');
        EXPECT_EQ(bmp[1], 'M');
        EXPECT_EQ(Le(bmp, 2, 4), 31238u);
        EXPECT_EQ(Le(bmp, 10, 4), 1078u) << "pixels follow 256 palette entries";
        EXPECT_EQ(Le(bmp, 14, 4), 40u);
        EXPECT_EQ(Le(bmp, 18, 4), 116u);
        // A positive height means rows stored from the bottom up, on which the title check below
        // relies.
        EXPECT_EQ(Le(bmp, 22, 4), 260u);
        EXPECT_EQ(Le(bmp, 28, 2), 8u);
        EXPECT_EQ(Le(bmp, 30, 4), 0u) << "uncompressed";
        for (std::uint32_t i = 0; i < 256; ++i) {
            // Blue, green and red are equal and the fourth byte is 0: level 128 reads as
            // 0x00808080.
            ASSERT_EQ(Le(bmp, 54 + 4 * i, 4), i * 0x010101u) << "grey level " << i;
        }
    }
    // Rows are stored bottom first: the title line lies in the last stored rows.
    const std::size_t row = 116;
    const std::size_t titleRows = 40;
    // 1078 + 220 * 116 = 26598, which leaves 4640 bytes for the 40 title rows. The sizes asserted
    // above keep both comparisons inside the buffers.
    const auto titleStart = english.begin() + 1078 + static_cast<long>((260 - titleRows) * row);
    EXPECT_TRUE(std::equal(english.begin(), titleStart, japanese.begin()))
        << "below the title both pictures are the same";
    EXPECT_FALSE(
        std::equal(titleStart, english.end(), japanese.begin() + (titleStart - english.begin())));
}

// The window's icon in 24-bit colour; the desktop's larger one with an alpha channel.
TEST(Artwork, IconsArePngsOfTheirSizes) {
    const struct {
        const char* name;
        std::uint32_t size;
        unsigned char colourType;
    } icons[] = {{"player-icon.png", 32, 2}, {"player-icon-128.png", 128, 6}};
    for (const auto& icon : icons) {
        SCOPED_TRACE(icon.name);
        const Bytes png = Read(Committed / icon.name);
        // The 8-byte signature and the 25-byte IHDR chunk make 33, so the unchecked reads up to
        // offset 25 stay inside the file.
        ASSERT_GT(png.size(), 33u);
        EXPECT_EQ(Bytes(png.begin(), png.begin() + 8),
                  (Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}));
        EXPECT_EQ(Be32(png, 16), icon.size);
        EXPECT_EQ(Be32(png, 20), icon.size);
        EXPECT_EQ(png[24], 8) << "bits per channel";
        EXPECT_EQ(png[25], icon.colourType) << "2: RGB, 6: RGB with alpha";
    }
}

TEST(Artwork, IcoFileIs32By32In24BitColour) {
    const Bytes ico = Read(Committed / "player-icon.ico");
    EXPECT_EQ(Le(ico, 0, 4), 0x00010000u) << "an icon file";
    EXPECT_EQ(Le(ico, 4, 2), 1u);
    EXPECT_EQ(ico[6], 32);
    EXPECT_EQ(ico[7], 32);
    EXPECT_EQ(Le(ico, 12, 2), 24u);
    // The 6-byte header and a single 16-byte entry take 22 bytes; the image data must fill exactly
    // the rest.
    EXPECT_EQ(Le(ico, 14, 4) + 22, ico.size());
}

TEST(Artwork, ProgramCarriesTheCommittedFiles) {
    // The .ico and the 128-pixel icon are not compared here.
    const std::pair<std::span<const unsigned char>, const char*> carried[] = {
        {EnglishPicture(), "english.bmp"},
        {JapanesePicture(), "japanese.bmp"},
        {PlayerIcon(), "player-icon.png"},
    };
    for (const auto& [data, name] : carried) {
        EXPECT_EQ(Bytes(data.begin(), data.end()), Read(Committed / name)) << name;
    }
}

} // namespace
