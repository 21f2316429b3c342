// The check of a new firmware against what went in, on a firmware that the real tool builds as the
// install does, and on copies of it each with one fault.
#include "disk/disk_map.h"
#include "disk/firmware_format.h"
#include "disk/little_endian.h"
#include "layout/new_firmware_contents.h"
#include "layout/own_system_check.h"
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/player_disk.h"
#include "tests/fixtures/test_directory.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>

namespace sorvex {
namespace {

using fixtures::Bytes;

// Adding 511 before the whole-number division rounds up and leaves multiples of 512 alone: 0 stays
// 0, 512 stays 512 and 513 becomes 1024. The constants below are chained through this, because
// each part of the master starts on a sector boundary.
constexpr std::size_t RoundUpToSector(std::size_t position) {
    return (position + 511) / 512 * 512;
}

// Where the builds put things. The player's own system is the old firmware's whole master image:
// the made-up system image and the made-up loader behind it; the new firmware carries that, then
// a kernel of a few KiB, then the made-up loader again.
constexpr std::size_t MasterEntryAt = 0x4200;
// The master's data in the file, 35 whole sectors in. The devOffset in the boot table is one
// sector less, 0x4400, while the entries in the loader's table hold file positions as they are.
constexpr std::size_t MasterAt = 0x4600;
constexpr std::size_t MadeUpSystemLength = 1024 * 1024 + 12345;
constexpr std::size_t LoaderLength = 6000;
// The old master is the system image padded to a sector, with the loader behind it. 0x4600 +
// 1060921 = 1078841 rounds up to 1079296; less 0x4600 that is 1061376, and with the loader's 6000
// bytes 1067376.
constexpr std::size_t SystemLength =
    RoundUpToSector(MasterAt + MadeUpSystemLength) - MasterAt + LoaderLength;
// Deliberately no multiple of 512, so that there is padding behind the kernel for a case to
// change.
constexpr std::size_t KernelLength = 4 * 1024 + 321;
// 17920 + 1067376 = 1085296, rounded up to 1085440.
constexpr std::size_t KernelAt = RoundUpToSector(MasterAt + SystemLength);
// 1085440 + 4417 = 1089857, rounded up to 1090048; the master and the file then end at 1096048.
constexpr std::size_t LoaderAt = RoundUpToSector(KernelAt + KernelLength);
constexpr std::size_t MasterEnd = LoaderAt + LoaderLength;
// The loader's table lies 0x100 bytes behind the loader's entry point, which is the loader's first
// byte here. The table is part of the master's data, so an edit to it also upsets the master's
// checksum.
constexpr std::size_t SystemEntryAt = LoaderAt + 0x100;
// One entry takes 40 bytes, so the two entries together take 80.
constexpr std::size_t KernelEntryAt = SystemEntryAt + 40;

// Made anew at each call: the build and the later comparisons agree only because the same length
// and seed give the same bytes.
Bytes Kernel() {
    return fixtures::PatternBytes(KernelLength, 4242);
}
// As long as Kernel() but made from another seed, for the cases where the length alone must not
// give the fault away.
Bytes OtherKernel() {
    return fixtures::PatternBytes(KernelLength, 4343);
}

// The format's checksum: the plain sum of the bytes, kept to 32 bits and so wrapping past 4 GiB.
// It does not depend on the order of the bytes. The range must lie inside the vector, as nothing
// checks it here.
std::uint32_t SumOf(const Bytes& bytes, std::size_t from, std::size_t count) {
    std::uint32_t sum = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        sum += bytes[i];
    }
    return sum;
}

// After an edit inside the master's data, so that only the fault the case is about remains.
void FixMasterChecksum(Bytes& firmware) {
    // The length is taken from the entry, so a case that changes the master's len or cuts the file
    // must not ask for this: the sum would run over the wrong range or past the end.
    const std::uint32_t len = GetLe32(firmware, MasterEntryAt + 0x10);
    // The entry lies before MasterAt and is not part of the sum, so writing the sum into it does
    // not change what was summed.
    PutLe32(firmware, MasterEntryAt + 0x1C, SumOf(firmware, MasterAt, len));
}

// The new firmware, and beside it the entry as it stood in the old firmware's boot table, which
// the check takes as the measure for image 0.
struct Build {
    Bytes firmware;
    ImageEntry ownSystem;
};

// The player's old firmware, its image 0 split out and checked as the install does, and the new
// firmware built from that image, the kernel and the loader. Built once: every case copies it.
const std::optional<Build>& TheBuild() {
    // A function-local static runs the lambda at the first call only. A failure is kept as well,
    // as an empty optional, so each test that uses the build asserts on it before reading from it.
    static const std::optional<Build> built = []() -> std::optional<Build> {
        fixtures::TestDirectory directory;
        const std::string old = directory.File("old.bin");
        const std::string system = directory.File("system.bin");
        const std::string kernel = directory.File("kernel.bin");
        const std::string loader = directory.File("loader.bin");
        const std::string newFirmware = directory.File("new.bin");
        if (!fixtures::BuildFirmware(old)) {
            return std::nullopt;
        }
        OwnSystem found{};
        // Done before the tool runs, since found is set only for a whole image and its entry
        // becomes the expectation for every later check.
        if (CheckOwnSystem(fixtures::ReadFile(old), found) != OwnSystemProblem::None) {
            return std::nullopt;
        }
        fixtures::WriteFile(kernel, Kernel());
        fixtures::WriteFile(loader, fixtures::MadeUpLoader());
        const std::string tool = fixtures::Quoted(SORVEX_BOOTMERGE);
        // The order matters: the first run extracts image 0 into system.bin, and the second reads
        // that file as the player's own system. With || the second run is not started when the
        // first fails.
        if (fixtures::Run(tool + " -o " + fixtures::Quoted(system) + " -e 0 " +
                          fixtures::Quoted(old) + fixtures::DiscardOutput) != 0 ||
            fixtures::Run(tool + " -g mini -o " + fixtures::Quoted(newFirmware) + " -i " +
                          fixtures::Quoted(system) + " -l " + fixtures::Quoted(kernel) + " " +
                          fixtures::Quoted(loader) + fixtures::DiscardOutput) != 0) {
            return std::nullopt;
        }
        // Both files are read into memory before the lambda's directory object goes away, so
        // nothing returned here refers to a file.
        return Build{fixtures::ReadFile(newFirmware), found.entry};
    }();
    return built;
}

TEST(CheckNewFirmwareContents, TheToolsBuildHoldsTheSystemAndTheKernelWhereTheLayoutSays) {
    const std::optional<Build>& build = TheBuild();
    ASSERT_TRUE(build) << "the firmware could not be built";
    const Bytes& firmware = build->firmware;
    // These four lines hold the constants above to what the fixtures and the tool really make. The
    // cases edit the firmware at positions worked out from those constants, so if one of these
    // fails, look at the layout before looking at the check.
    ASSERT_EQ(fixtures::MadeUpSystemImage().size(), MadeUpSystemLength);
    ASSERT_EQ(build->ownSystem.len, SystemLength);
    ASSERT_EQ(fixtures::MadeUpLoader().size(), LoaderLength);
    ASSERT_EQ(firmware.size(), MasterEnd);
    EXPECT_EQ(CheckNewFirmwareContents(firmware, build->ownSystem, Kernel()),
              NewFirmwareProblem::None);

    ImageEntry system = build->ownSystem;
    // The only field the build may change. The other fields must come through as they were in the
    // old firmware, which the comparison of whole entries below shows.
    system.devOffset = MasterAt;
    EXPECT_EQ(ReadImageEntry(firmware, SystemEntryAt), system);
    const Bytes kernel = Kernel();
    const ImageEntry carried = ReadImageEntry(firmware, KernelEntryAt);
    EXPECT_EQ(carried.devOffset, KernelAt);
    EXPECT_EQ(carried.len, KernelLength);
    EXPECT_EQ(carried.chksum, SumOf(kernel, 0, KernelLength));
    EXPECT_TRUE(std::equal(kernel.begin(), kernel.end(), firmware.begin() + KernelAt));
    // The master's entry point is counted from the start of its data: 1090048 - 17920 = 1072128.
    // Adding 0x100 leads to the loader's table.
    EXPECT_EQ(GetLe32(firmware, MasterEntryAt + 0x18), LoaderAt - MasterAt);
}

// Each row damages a fresh copy and names the one problem expected. Since the first fault wins,
// the rows also fix the order of the checks: a firmware cut short must give MasterOutside and not
// MasterChecksum, for example.
TEST(CheckNewFirmwareContents, NamesTheFirstFaultOfEachDamagedBuild) {
    struct Case {
        const char* name;
        // Gets the kernel as well, because some cases leave the firmware alone and change what is
        // said to have gone in. A plain function pointer takes only lambdas that capture nothing.
        void (*damage)(Bytes& firmware, Bytes& kernel);
        bool fixMaster; // the master's checksum recomputed after the damage
        NewFirmwareProblem expected;
    };
    // Rows that edit only the master's entry need no new checksum, as that entry is outside the
    // summed data; rows that edit the loader's table or the images do, unless MasterChecksum is
    // the fault they are after. The 0xFFFFFFFF rows make sure that a position plus a length is not
    // worked out in 32 bits, where it would wrap round to a small number and seem to fit.
    const Case cases[] = {
        {"untouched", [](Bytes&, Bytes&) {}, false, NewFirmwareProblem::None},
        {"nothing built", [](Bytes& f, Bytes&) { f.clear(); }, false, NewFirmwareProblem::Missing},
        {"filled up to the partition's size",
         [](Bytes& f, Bytes&) { f.resize(FirmwarePartitionSize, 0); }, false,
         NewFirmwareProblem::None},
        {"one byte larger than the partition",
         [](Bytes& f, Bytes&) { f.resize(FirmwarePartitionSize + 1, 0); }, false,
         NewFirmwareProblem::TooLarge},
        {"no magic", [](Bytes& f, Bytes&) { f[0x100] = 'X'; }, false, NewFirmwareProblem::NoHeader},
        {"the file ends inside the magic", [](Bytes& f, Bytes&) { f.resize(0x102); }, false,
         NewFirmwareProblem::NoHeader},
        {"version 2", [](Bytes& f, Bytes&) { PutLe16(f, 0x10A, 2); }, false,
         NewFirmwareProblem::NotVersion3},
        {"the file ends inside the version", [](Bytes& f, Bytes&) { f.resize(0x10B); }, false,
         NewFirmwareProblem::NotVersion3},
        {"the file ends inside the master entry",
         [](Bytes& f, Bytes&) { f.resize(MasterEntryAt + 39); }, false,
         NewFirmwareProblem::MasterOutside},
        {"the file one byte short", [](Bytes& f, Bytes&) { f.pop_back(); }, false,
         NewFirmwareProblem::MasterOutside},
        {"the file cut after the kernel", [](Bytes& f, Bytes&) { f.resize(LoaderAt); }, false,
         NewFirmwareProblem::MasterOutside},
        {"the master not an image",
         [](Bytes& f, Bytes&) { std::copy_n("osos", 4, f.begin() + MasterEntryAt); }, false,
         NewFirmwareProblem::MasterOutside},
        {"the master one byte longer than the file",
         [](Bytes& f, Bytes&) { PutLe32(f, MasterEntryAt + 0x10, MasterEnd - MasterAt + 1); },
         false, NewFirmwareProblem::MasterOutside},
        {"the master's devOffset at 4 GiB less one",
         [](Bytes& f, Bytes&) { PutLe32(f, MasterEntryAt + 0x0C, 0xFFFFFFFF); }, false,
         NewFirmwareProblem::MasterOutside},
        {"a byte of the system flipped", [](Bytes& f, Bytes&) { f[MasterAt + 1000] ^= 0x10; },
         false, NewFirmwareProblem::MasterChecksum},
        {"a byte of the kernel flipped", [](Bytes& f, Bytes&) { f[KernelAt] ^= 0x01; }, false,
         NewFirmwareProblem::MasterChecksum},
        {"the loader's last byte flipped", [](Bytes& f, Bytes&) { f.back() ^= 0x80; }, false,
         NewFirmwareProblem::MasterChecksum},
        {"the master's checksum off by one",
         [](Bytes& f, Bytes&) {
             // Here the data are whole and only the stored sum is wrong, the reverse of the
             // flipped bytes above.
             PutLe32(f, MasterEntryAt + 0x1C, GetLe32(f, MasterEntryAt + 0x1C) + 1);
         },
         false, NewFirmwareProblem::MasterChecksum},
        {"the padding behind the kernel changed",
         [](Bytes& f, Bytes&) { f[KernelAt + KernelLength] = 0x5A; }, true,
         NewFirmwareProblem::None},
        {"the table one byte past the master",
         [](Bytes& f, Bytes&) {
             // The master is 1096048 - 17920 = 1078128 bytes long. The entry point becomes
             // 1077793, the table starts at 1078049, and its 80 bytes end at 1078129, one too far.
             PutLe32(f, MasterEntryAt + 0x18, MasterEnd - MasterAt - 0x100 - 79);
         },
         false, NewFirmwareProblem::LoaderTableOutside},
        {"the table ending where the master ends",
         [](Bytes& f, Bytes&) {
             // One byte lower, the table ends at 1078128 exactly and counts as inside. It is read,
             // and the bytes there are no entry of the player's system, so the fault is the next
             // one in order.
             PutLe32(f, MasterEntryAt + 0x18, MasterEnd - MasterAt - 0x100 - 80);
         },
         false, NewFirmwareProblem::SystemNotImage0},
        {"the loader's entry point at 4 GiB less one",
         [](Bytes& f, Bytes&) { PutLe32(f, MasterEntryAt + 0x18, 0xFFFFFFFF); }, false,
         NewFirmwareProblem::LoaderTableOutside},
        {"the loader's entry point on the system",
         [](Bytes& f, Bytes&) { PutLe32(f, MasterEntryAt + 0x18, 0); }, false,
         NewFirmwareProblem::SystemNotImage0},
        {"entry 0 with another chksum",
         [](Bytes& f, Bytes&) {
             // Flips a single bit of the stored sum. The entry then no longer matches the old
             // firmware's, which is reported before any image data are summed.
             PutLe32(f, SystemEntryAt + 0x1C, GetLe32(f, SystemEntryAt + 0x1C) ^ 4);
         },
         true, NewFirmwareProblem::SystemNotImage0},
        {"entry 0 one byte longer",
         [](Bytes& f, Bytes&) { PutLe32(f, SystemEntryAt + 0x10, SystemLength + 1); }, true,
         NewFirmwareProblem::SystemNotImage0},
        {"entry 0 with another load address",
         [](Bytes& f, Bytes&) { PutLe32(f, SystemEntryAt + 0x14, 0x28000000); }, true,
         NewFirmwareProblem::SystemNotImage0},
        {"entry 0 with another entry point",
         [](Bytes& f, Bytes&) { PutLe32(f, SystemEntryAt + 0x18, 0); }, true,
         NewFirmwareProblem::SystemNotImage0},
        {"entry 0 not an image",
         [](Bytes& f, Bytes&) { std::copy_n("osos", 4, f.begin() + SystemEntryAt); }, true,
         NewFirmwareProblem::SystemNotImage0},
        {"entries 0 and 1 swapped",
         [](Bytes& f, Bytes&) {
             // Trades the two 40-byte entries. Both stay correct in themselves and the master's
             // sum stays the same, so only their order is wrong.
             std::swap_ranges(f.begin() + SystemEntryAt, f.begin() + KernelEntryAt,
                              f.begin() + KernelEntryAt);
         },
         true, NewFirmwareProblem::SystemNotImage0},
        {"entry 0 pointing past the master",
         [](Bytes& f, Bytes&) { PutLe32(f, SystemEntryAt + 0x0C, MasterEnd - SystemLength + 1); },
         true, NewFirmwareProblem::ImageOutsideMaster},
        {"entry 0 at 4 GiB less one",
         [](Bytes& f, Bytes&) { PutLe32(f, SystemEntryAt + 0x0C, 0xFFFFFFFF); }, true,
         NewFirmwareProblem::ImageOutsideMaster},
        {"entry 0 at the boot table's devOffset, one sector before the master",
         [](Bytes& f, Bytes&) { PutLe32(f, SystemEntryAt + 0x0C, MasterAt - 0x200); }, true,
         NewFirmwareProblem::ImageOutsideMaster},
        {"entry 0 one sector on, inside the master",
         [](Bytes& f, Bytes&) { PutLe32(f, SystemEntryAt + 0x0C, MasterAt + 0x200); }, true,
         NewFirmwareProblem::ImageChecksum},
        {"a byte of the system flipped, the master's checksum fixed up",
         [](Bytes& f, Bytes&) { f[MasterAt + SystemLength - 1] ^= 0x01; }, true,
         NewFirmwareProblem::ImageChecksum},
        {"entry 1 with another chksum",
         [](Bytes& f, Bytes&) {
             // The entry is held against the length and sum of the kernel handed in, so this
             // counts as a wrong entry and not as damaged data.
             PutLe32(f, KernelEntryAt + 0x1C, GetLe32(f, KernelEntryAt + 0x1C) + 1);
         },
         true, NewFirmwareProblem::KernelNotImage1},
        {"entry 1 one byte shorter",
         [](Bytes& f, Bytes&) { PutLe32(f, KernelEntryAt + 0x10, KernelLength - 1); }, true,
         NewFirmwareProblem::KernelNotImage1},
        {"entry 1 not an image",
         [](Bytes& f, Bytes&) { std::copy_n("osos", 4, f.begin() + KernelEntryAt); }, true,
         NewFirmwareProblem::KernelNotImage1},
        {"another kernel of the same length went in", [](Bytes&, Bytes& k) { k = OtherKernel(); },
         false, NewFirmwareProblem::KernelNotImage1},
        {"a kernel one byte longer went in", [](Bytes&, Bytes& k) { k.push_back(0); }, false,
         NewFirmwareProblem::KernelNotImage1},
        {"entry 1 pointing past the master",
         [](Bytes& f, Bytes&) { PutLe32(f, KernelEntryAt + 0x0C, MasterEnd - KernelLength + 1); },
         true, NewFirmwareProblem::ImageOutsideMaster},
        {"entry 1 before the master",
         [](Bytes& f, Bytes&) { PutLe32(f, KernelEntryAt + 0x0C, 0x200); }, true,
         NewFirmwareProblem::ImageOutsideMaster},
        {"entry 1 pointing at the system",
         [](Bytes& f, Bytes&) { PutLe32(f, KernelEntryAt + 0x0C, MasterAt); }, true,
         NewFirmwareProblem::ImageChecksum},
        {"the kernel's bytes swapped for another kernel of the same length",
         [](Bytes& f, Bytes&) {
             // The entry and the kernel handed in still agree with each other; only the bytes in
             // the firmware are others. The length is the same, so the loader behind the kernel is
             // not touched.
             const Bytes other = OtherKernel();
             std::copy(other.begin(), other.end(), f.begin() + KernelAt);
         },
         true, NewFirmwareProblem::ImageChecksum},
        {"two bytes of the kernel traded places, its sum the same",
         [](Bytes& f, Bytes& k) {
             // Looks for the first byte that differs from byte 0. Trading two equal bytes would
             // leave the firmware undamaged and the case without a fault.
             const std::size_t other =
                 std::find_if(k.begin() + 1, k.end(), [&](std::uint8_t b) { return b != k[0]; }) -
                 k.begin();
             // No sum can notice this, neither the master's nor the kernel's, so the expected
             // problem requires the check to compare the bytes themselves.
             std::swap(f[KernelAt], f[KernelAt + other]);
         },
         true, NewFirmwareProblem::ImageChecksum},
    };
    const std::optional<Build>& build = TheBuild();
    ASSERT_TRUE(build) << "the firmware could not be built";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Copies, so that the damage of one case does not reach the next or the shared build.
        Bytes firmware = build->firmware;
        Bytes kernel = Kernel();
        c.damage(firmware, kernel);
        // Has to come after the damage, since the new sum must take in the changed bytes.
        if (c.fixMaster) {
            FixMasterChecksum(firmware);
        }
        EXPECT_EQ(CheckNewFirmwareContents(firmware, build->ownSystem, kernel), c.expected);
    }
}

// The reverse of the cases above: the firmware stays as built and the expected entry is changed.
// This shows that image 0 is measured against the entry passed in and not merely found consistent
// in itself.
TEST(CheckNewFirmwareContents, HoldsTheSystemToTheEntryCheckedInTheOldFirmware) {
    struct Case {
        const char* name;
        void (*change)(ImageEntry& ownSystem);
        NewFirmwareProblem expected;
    };
    // Of the fields changed here only devOffset may differ, since the system lies elsewhere in the
    // new file.
    const Case cases[] = {
        {"as found", [](ImageEntry&) {}, NewFirmwareProblem::None},
        {"its devOffset elsewhere: the build moves it", [](ImageEntry& e) { e.devOffset = 0x4400; },
         NewFirmwareProblem::None},
        {"another chksum", [](ImageEntry& e) { e.chksum += 1; },
         NewFirmwareProblem::SystemNotImage0},
        {"another len", [](ImageEntry& e) { e.len -= 1; }, NewFirmwareProblem::SystemNotImage0},
        {"another version", [](ImageEntry& e) { e.vers += 1; },
         NewFirmwareProblem::SystemNotImage0},
        {"another id", [](ImageEntry& e) { e.id = 0; }, NewFirmwareProblem::SystemNotImage0},
    };
    const std::optional<Build>& build = TheBuild();
    ASSERT_TRUE(build) << "the firmware could not be built";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy again, as the build is shared by the tests and const.
        ImageEntry ownSystem = build->ownSystem;
        c.change(ownSystem);
        EXPECT_EQ(CheckNewFirmwareContents(build->firmware, ownSystem, Kernel()), c.expected);
    }
}

// Holds the wording letter for letter. The table is written out by hand, so a new problem needs a
// row here as well as a damaged build above.
TEST(CheckNewFirmwareContents, EachProblemHasItsOwnLine) {
    struct Case {
        NewFirmwareProblem problem;
        const char* text;
    };
    const Case cases[] = {
        {NewFirmwareProblem::None,
         "The new firmware holds the player's own system and the kernel as they went in."},
        {NewFirmwareProblem::Missing, "The tool built no new firmware."},
        {NewFirmwareProblem::TooLarge, "The new firmware is larger than the firmware partition."},
        {NewFirmwareProblem::NoHeader, "The new firmware has no firmware header."},
        {NewFirmwareProblem::NotVersion3, "The new firmware is not of format version 3."},
        {NewFirmwareProblem::MasterOutside,
         "The new firmware's master image is missing or reaches past the end of the file."},
        {NewFirmwareProblem::MasterChecksum, "The new firmware's master image fails its checksum."},
        {NewFirmwareProblem::LoaderTableOutside,
         "The new firmware's loader table does not lie inside its master image."},
        {NewFirmwareProblem::SystemNotImage0,
         "The new firmware's loader table does not list the player's own system as its first "
         "image."},
        {NewFirmwareProblem::KernelNotImage1,
         "The new firmware's loader table does not list the kernel as its second image."},
        {NewFirmwareProblem::ImageOutsideMaster,
         "An image in the new firmware's loader table lies outside its master image."},
        {NewFirmwareProblem::ImageChecksum,
         "An image in the new firmware does not hold the bytes that went in."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(NewFirmwareProblemText(c.problem), c.text);
    }
}

} // namespace
} // namespace sorvex
