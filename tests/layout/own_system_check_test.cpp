// The check of the player's own system image on firmware areas made in code, each with one fault,
// and the extracted image file it gives, against the tool's own on the made-up firmware.
#include "disk/disk_map.h"
#include "disk/firmware_format.h"
#include "disk/little_endian.h"
#include "layout/own_system_check.h"
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/player_disk.h"
#include "tests/fixtures/test_directory.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

namespace sorvex {
namespace {

using fixtures::Bytes;

// The header made below gives 0x4000 for the boot table, and the entry lies one sector behind
// that.
constexpr std::size_t EntryAt = 0x4200;
constexpr std::uint32_t DevOffset = 0x4400;
constexpr std::size_t DataAt = 0x4600; // one sector behind devOffset under version 3
// The data run from 0x4600 to 0x51B7, so DataAt + 2999 is their last byte and DataAt + 3000 the
// first one behind them.
constexpr std::uint32_t DataLength = 3000;
// Well past the end of the data at 0x51B8, so there are patterned bytes behind them that a sum
// running too far would take in.
constexpr std::size_t AreaSize = 0x8000;

// The sum of the bytes kept to 32 bits, worked out here apart from the code under test. The caller
// keeps the range inside the vector.
std::uint32_t SumOf(const Bytes& bytes, std::size_t from, std::size_t count) {
    std::uint32_t sum = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        sum += bytes[i];
    }
    return sum;
}

// A version-3 header, one system image in boot-table entry 0, and patterned bytes all around its
// data, so that a sum taken over the wrong bytes cannot come out right.
Bytes GoodArea() {
    // The pattern goes in first and the header and entry are written over it; the other way round
    // it would wipe them out.
    Bytes area = fixtures::PatternBytes(AreaSize, 77);
    const std::string magic = "]ih[";
    std::copy(magic.begin(), magic.end(), area.begin() + 0x100);
    PutLe32(area, 0x104, 0x4000);
    // Two 16-bit fields in one write: little endian puts 0x010C at 0x108 and the version, 3, at
    // 0x10A, where the version cases change it.
    PutLe32(area, 0x108, 0x0003010C);
    // Clears everything from the entry up to the data, so that the four bytes at 0x08 of the
    // entry, which are not written below, are zero and not pattern.
    std::fill(area.begin() + EntryAt, area.begin() + DataAt, std::uint8_t{0});
    const std::string type = "!ATA";
    std::copy(type.begin(), type.end(), area.begin() + EntryAt);
    PutLe32(area, EntryAt + 0x04, 0x6F736F73);
    PutLe32(area, EntryAt + 0x0C, DevOffset);
    PutLe32(area, EntryAt + 0x10, DataLength);
    PutLe32(area, EntryAt + 0x14, 0x10000000);
    // Counted from the start of the data and not a load address, so it must be below DataLength.
    PutLe32(area, EntryAt + 0x18, 0x120);
    // Taken over the pattern bytes that stay in place from DataAt on; nothing later in this
    // function changes them.
    PutLe32(area, EntryAt + 0x1C, SumOf(area, DataAt, DataLength));
    PutLe32(area, EntryAt + 0x20, 0x00010203);
    PutLe32(area, EntryAt + 0x24, 0xFFFFFFFF);
    return area;
}

TEST(CheckOwnSystem, FindsTheWholeImageOfAGoodArea) {
    const Bytes area = GoodArea();
    OwnSystem found{};
    ASSERT_EQ(CheckOwnSystem(area, found), OwnSystemProblem::None);
    const ImageEntry expected = {
        {'!', 'A', 'T', 'A'}, 0x6F736F73, {0, 0, 0, 0}, DevOffset,
        DataLength,           0x10000000, 0x120,        SumOf(area, DataAt, DataLength),
        0x00010203,           0xFFFFFFFF};
    EXPECT_EQ(found.entry, expected);
    // The entry keeps devOffset as stored, 0x4400, while dataOffset is the position ready for use:
    // 0x4400 + 0x200 = 0x4600.
    EXPECT_EQ(found.dataOffset, static_cast<std::int64_t>(DataAt));
}

// One fault for each row, apart from the row with two that fixes their order. Limits are tried
// from both sides, as with an area that ends on the last data byte and one a byte shorter.
TEST(CheckOwnSystem, NamesTheFirstFaultOfEachDamagedArea) {
    struct Case {
        const char* name;
        void (*damage)(Bytes& area);
        OwnSystemProblem expected;
    };
    // In the row with data past the area, they start at 0x8000 - 2999 and end one byte too far.
    // Its stored sum no longer fits either, but the position is reported first. An offset of
    // 0xFFFFFFFF plus one sector would wrap to 0x1FF in 32 bits and seem to lie inside.
    const Case cases[] = {
        {"untouched", [](Bytes&) {}, OwnSystemProblem::None},
        {"no magic", [](Bytes& a) { a[0x100] = 'X'; }, OwnSystemProblem::NoHeader},
        {"the magic's last byte", [](Bytes& a) { a[0x103] = ']'; }, OwnSystemProblem::NoHeader},
        {"the area ends inside the magic", [](Bytes& a) { a.resize(0x103); },
         OwnSystemProblem::NoHeader},
        {"version 2", [](Bytes& a) { PutLe16(a, 0x10A, 2); }, OwnSystemProblem::NotVersion3},
        {"version 4", [](Bytes& a) { PutLe16(a, 0x10A, 4); }, OwnSystemProblem::NotVersion3},
        {"version 3 in the high byte", [](Bytes& a) { PutLe16(a, 0x10A, 0x0300); },
         OwnSystemProblem::NotVersion3},
        {"version 2 and no image either",
         [](Bytes& a) {
             // Two faults at once: the version must be reported, as an entry found by the rules of
             // version 3 means nothing in another version.
             PutLe16(a, 0x10A, 2);
             a[EntryAt] = 'X';
         },
         OwnSystemProblem::NotVersion3},
        {"type osos", [](Bytes& a) { std::copy_n("osos", 4, a.begin() + EntryAt); },
         OwnSystemProblem::NotAnImage},
        {"type in small letters", [](Bytes& a) { std::copy_n("!ata", 4, a.begin() + EntryAt); },
         OwnSystemProblem::NotAnImage},
        {"the area ends before the boot table", [](Bytes& a) { a.resize(EntryAt + 39); },
         OwnSystemProblem::NotAnImage},
        {"the area ends one byte short of the data", [](Bytes& a) { a.resize(DataAt + 2999); },
         OwnSystemProblem::OutsideTheArea},
        {"the area ends where the data end", [](Bytes& a) { a.resize(DataAt + 3000); },
         OwnSystemProblem::None},
        {"data past the area",
         [](Bytes& a) { PutLe32(a, EntryAt + 0x0C, AreaSize - 0x200 - 2999); },
         OwnSystemProblem::OutsideTheArea},
        {"devOffset at 4 GiB less one", [](Bytes& a) { PutLe32(a, EntryAt + 0x0C, 0xFFFFFFFF); },
         OwnSystemProblem::OutsideTheArea},
        {"len of 4 GiB less one", [](Bytes& a) { PutLe32(a, EntryAt + 0x10, 0xFFFFFFFF); },
         OwnSystemProblem::OutsideTheArea},
        {"entry point at len", [](Bytes& a) { PutLe32(a, EntryAt + 0x18, DataLength); },
         OwnSystemProblem::EntryPointOutside},
        {"entry point far out", [](Bytes& a) { PutLe32(a, EntryAt + 0x18, 0x80000000); },
         OwnSystemProblem::EntryPointOutside},
        {"entry point on the last byte", [](Bytes& a) { PutLe32(a, EntryAt + 0x18, 2999); },
         OwnSystemProblem::None},
        {"len 0",
         [](Bytes& a) {
             // The entry point and the sum are set to 0 as well, so the sum of no bytes is right.
             // What remains is that an entry point of 0 is not below a length of 0, and so an
             // empty image is turned down.
             PutLe32(a, EntryAt + 0x10, 0);
             PutLe32(a, EntryAt + 0x18, 0);
             PutLe32(a, EntryAt + 0x1C, 0);
         },
         OwnSystemProblem::EntryPointOutside},
        {"first data byte flipped", [](Bytes& a) { a[DataAt] ^= 0x01; },
         OwnSystemProblem::ChecksumMismatch},
        {"last data byte flipped", [](Bytes& a) { a[DataAt + 2999] ^= 0x80; },
         OwnSystemProblem::ChecksumMismatch},
        {"checksum off by one",
         [](Bytes& a) { PutLe32(a, EntryAt + 0x1C, GetLe32(a, EntryAt + 0x1C) + 1); },
         OwnSystemProblem::ChecksumMismatch},
        {"the byte before the data flipped", [](Bytes& a) { a[DataAt - 1] ^= 0xFF; },
         OwnSystemProblem::None},
        {"the byte after the data flipped", [](Bytes& a) { a[DataAt + 3000] ^= 0xFF; },
         OwnSystemProblem::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes area = GoodArea();
        c.damage(area);
        OwnSystem found{};
        // A value no real offset can have, so that a write to found on the way to a failure shows
        // up.
        found.dataOffset = -7;
        EXPECT_EQ(CheckOwnSystem(area, found), c.expected);
        if (c.expected != OwnSystemProblem::None) {
            EXPECT_EQ(found.dataOffset, -7) << "found is set only for a whole image";
        }
        // Asked for None too, which has no row in the table of texts below.
        EXPECT_NE(OwnSystemProblemText(c.expected), "");
    }
}

TEST(CheckOwnSystem, EachProblemHasItsOwnLine) {
    struct Case {
        OwnSystemProblem problem;
        const char* text;
    };
    const Case cases[] = {
        {OwnSystemProblem::NoHeader, "The player's firmware has no firmware header."},
        {OwnSystemProblem::NotVersion3, "The player's firmware is not of format version 3."},
        {OwnSystemProblem::NotAnImage,
         "The player's own system is not a firmware image (no \"!ATA\")."},
        {OwnSystemProblem::OutsideTheArea,
         "The player's own system reaches past the saved firmware area."},
        {OwnSystemProblem::EntryPointOutside,
         "The player's own system starts outside its own data."},
        {OwnSystemProblem::ChecksumMismatch,
         "The player's own system is damaged: its checksum does not match."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(OwnSystemProblemText(c.problem), c.text);
    }
}

// The file extracting image 0 gives: ExtractedImageHead, then the data CheckOwnSystem found.
Bytes ExtractedImage(const Bytes& area, const OwnSystem& found) {
    // Needs a found that CheckOwnSystem filled from this same area; the range is not checked again
    // here.
    const auto head = ExtractedImageHeadFor(found.entry);
    Bytes file(head.begin(), head.end());
    // Uses dataOffset and not the entry's devOffset, which points one sector too early.
    file.insert(file.end(), area.begin() + found.dataOffset,
                area.begin() + found.dataOffset + found.entry.len);
    return file;
}

TEST(ExtractedImage, IsTheEntryThenZerosThenTheData) {
    const Bytes area = GoodArea();
    OwnSystem found{};
    ASSERT_EQ(CheckOwnSystem(area, found), OwnSystemProblem::None);
    // The 40 bytes are taken raw from the area, so the comparison also shows that reading the
    // entry and writing it out again loses no field.
    Bytes expected(area.begin() + EntryAt, area.begin() + EntryAt + 40);
    // Fills the head with zeros to one full sector, so that the data start at 0x200.
    expected.resize(0x200, 0);
    expected.insert(expected.end(), area.begin() + DataAt, area.begin() + DataAt + DataLength);
    EXPECT_EQ(ExtractedImage(area, found), expected);
}

TEST(ExtractedImage, IsWhatTheToolExtractsFromTheMadeUpFirmware) {
    fixtures::TestDirectory directory;
    const std::string firmware = directory.File("firmware.bin");
    ASSERT_TRUE(fixtures::BuildFirmware(firmware));
    // The saved area is the first 7 MiB of the firmware partition; past the firmware it is empty.
    Bytes area = fixtures::ReadFile(firmware);
    // Makes sure that the resize below adds zeros and does not cut the firmware off.
    ASSERT_LT(area.size(), static_cast<std::size_t>(FirmwareDumpSize));
    area.resize(static_cast<std::size_t>(FirmwareDumpSize), 0);
    const std::string areaFile = directory.File("area.bin");
    fixtures::WriteFile(areaFile, area);

    OwnSystem found{};
    ASSERT_EQ(CheckOwnSystem(area, found), OwnSystemProblem::None);
    const std::string extracted = directory.File("extracted.bin");
    // The tool gets the padded area and not the bare firmware, so both sides extract from the same
    // bytes.
    ASSERT_EQ(fixtures::Run(fixtures::Quoted(SORVEX_BOOTMERGE) + " -o " +
                            fixtures::Quoted(extracted) + " -e 0 " + fixtures::Quoted(areaFile) +
                            fixtures::DiscardOutput),
              0);
    const Bytes ours = ExtractedImage(area, found);
    EXPECT_EQ(ours, fixtures::ReadFile(extracted));
    // The system image is the first thing in the image's data.
    const Bytes system = fixtures::MadeUpSystemImage();
    // Stops the test before the comparison below could read past the end of a file that is too
    // short.
    ASSERT_GE(ours.size(), 0x200 + system.size());
    // Skips the 0x200 bytes of the head. Only the front of the data is compared, as the loader
    // follows the system image in the player's master.
    EXPECT_TRUE(std::equal(system.begin(), system.end(), ours.begin() + 0x200));
}

} // namespace
} // namespace sorvex
