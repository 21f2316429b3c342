// The check of the tool's output on a real firmware built by bootmerge, and on that firmware
// spoilt in each way the check must catch.
#include "disk/disk_map.h"
#include "disk/little_endian.h"
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/player_disk.h"
#include "tests/fixtures/test_directory.h"
#include "work/new_firmware_check.h"

#include <functional>
#include <gtest/gtest.h>

namespace sorvex {
namespace {

using fixtures::Bytes;

// Builds one good firmware, then runs the check on a freshly spoilt copy of it for each case, so
// that no fault carries over into the next. The offsets are those of the first boot table entry at
// 0x4200: devOffset at 0x0C, length at 0x10.
TEST(CheckNewFirmware, PassesAWellFormedFirmwareAndCatchesEachFault) {
    fixtures::TestDirectory directory;
    const std::string built = directory.File("built");
    ASSERT_TRUE(fixtures::BuildFirmware(built));
    const Bytes good = fixtures::ReadFile(built);
    const std::uint32_t masterLength = GetLe32(good, 0x4200 + 0x10);
    // Version 3 data lie 0x200 behind devOffset, so a devOffset of 0x4400 puts the first master
    // byte at 0x4600. masterEnd is one past the last byte, and a file of masterEnd - 1 bytes lacks
    // exactly one.
    const std::int64_t masterEnd =
        std::int64_t{GetLe32(good, 0x4200 + 0x0C)} + 0x200 + masterLength;

    struct Case {
        const char* name;
        std::function<void(Bytes&)> spoil;
        NewFirmwareCheck expected;
    };
    // The length 0xFFFFFFFF needs a sum wider than 32 bits: 0x4400 + 0x200 + 0xFFFFFFFF is
    // 0x1000045FF, which would wrap to 0x45FF and seem to fit. A cut at 0x4210 keeps the header
    // but ends just before the length field.
    const Case cases[] = {
        {"as built", [](Bytes&) {}, NewFirmwareCheck::Good},
        {"as large as the partition", [](Bytes& b) { b.resize(FirmwarePartitionSize, 0); },
         NewFirmwareCheck::Good},
        {"empty", [](Bytes& b) { b.clear(); }, NewFirmwareCheck::Missing},
        {"one byte larger than the partition",
         [](Bytes& b) { b.resize(FirmwarePartitionSize + 1, 0); }, NewFirmwareCheck::TooLarge},
        {"no magic", [](Bytes& b) { b[0x101] = 'x'; }, NewFirmwareCheck::NoHeader},
        {"cut inside the header", [](Bytes& b) { b.resize(0x102); }, NewFirmwareCheck::NoHeader},
        {"version 2", [](Bytes& b) { b[0x10A] = 2; }, NewFirmwareCheck::NotVersion3},
        {"master data beyond the end",
         [&](Bytes& b) { b.resize(static_cast<std::size_t>(masterEnd - 1)); },
         NewFirmwareCheck::MasterOutside},
        {"master length past 4 GiB", [](Bytes& b) { PutLe32(b, 0x4200 + 0x10, 0xFFFFFFFF); },
         NewFirmwareCheck::MasterOutside},
        {"cut before the boot table", [](Bytes& b) { b.resize(0x4210); },
         NewFirmwareCheck::MasterOutside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes firmware = good;
        c.spoil(firmware);
        const std::string path = directory.File("firmware");
        fixtures::WriteFile(path, firmware);
        EXPECT_EQ(CheckNewFirmware(path), c.expected);
    }
    // This stands outside the table because each case there writes its file first.
    EXPECT_EQ(CheckNewFirmware(directory.File("absent")), NewFirmwareCheck::Missing);
}

} // namespace
} // namespace sorvex
