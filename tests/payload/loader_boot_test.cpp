// The boot loader run in an emulated ARM processor from a firmware file built for the player:
// which image each button boots, the fallback to image 0, and moves that overlap their source or
// land on the loader itself.
#include "tests/fixtures/bytes.h"
#include "tests/payload/player.h"
#include "tests/payload/test_firmware.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

constexpr std::size_t LoaderTableOffset = 0x100;
constexpr std::size_t LoaderTableEnd = 0x1C8;
constexpr std::size_t EntrySize = 40;
constexpr std::size_t ImageAreaStart = 0x4600;

const std::vector<std::uint8_t>& Loader() {
    static const std::vector<std::uint8_t> loader = sorvex::fixtures::ReadFile(LOADER_BINARY);
    return loader;
}

std::vector<std::uint8_t> Pattern(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(size);
    for (std::uint8_t& byte : bytes)
        byte = static_cast<std::uint8_t>(random());
    return bytes;
}

// An entry point a little way into the image, on a word boundary whatever the address.
std::uint32_t EntryOffsetFor(std::uint32_t address) {
    return 0x40 + (0u - address) % 4;
}

TestImage ImageAt(std::size_t size, unsigned seed, std::uint32_t address) {
    return {Pattern(size, seed), address, EntryOffsetFor(address)};
}

// Images of different sizes, each loaded to its own place far from the master image.
std::vector<TestImage> SeparateImages(std::size_t count) {
    std::vector<TestImage> images;
    for (unsigned i = 0; i < count; ++i)
        images.push_back(ImageAt(0x1000 + i * 0x123, i + 1, RamStart + 0x01000000 + i * 0x100000));
    return images;
}

// Where the firmware file holds loader-table entry i.
std::size_t TableEntry(const std::vector<std::uint8_t>& firmware, std::size_t i) {
    return ImageAreaStart + ReadLe32(firmware, 0x4200 + 0x18) + LoaderTableOffset + i * EntrySize;
}

// Boots and checks that the image ran: the pc at its entry point, its bytes at its address.
void ExpectBoots(const std::vector<std::uint8_t>& firmware, std::uint32_t buttons,
                 const TestImage& image) {
    Player player(firmware, buttons);
    std::uint32_t entry = image.address + image.entryOffset;
    ASSERT_TRUE(player.Boot(entry));
    EXPECT_EQ(player.Machine().Pc(), entry);
    EXPECT_EQ(player.Machine().Read(image.address, image.data.size()), image.data);
}

// Boots and checks that the loader stopped in itself without moving anything.
void ExpectStops(const std::vector<std::uint8_t>& firmware, std::uint32_t buttons,
                 const TestImage& untouched) {
    Player player(firmware, buttons);
    ASSERT_TRUE(player.Boot(0, 1'000'000));
    std::uint32_t pc = player.Machine().Pc();
    EXPECT_GE(pc, player.LoaderAddress());
    EXPECT_LT(pc, player.LoaderAddress() + Loader().size());
    EXPECT_EQ(player.Machine().Read(untouched.address, untouched.data.size()),
              std::vector<std::uint8_t>(untouched.data.size()));
}

TEST(LoaderBinary, LeavesTheLoaderTableBytesFree) {
    ASSERT_GT(Loader().size(), LoaderTableEnd);
    for (std::size_t i = LoaderTableOffset; i < LoaderTableEnd; ++i)
        EXPECT_EQ(Loader()[i], 0) << "byte " << i;
}

struct ButtonCase {
    const char* name;
    std::uint32_t word;
    std::size_t image;
};

TEST(LoaderBoot, EachButtonBootsItsImage) {
    const ButtonCase cases[] = {
        {"no report", 0, 0},
        {"a report with no button", ButtonReport, 0},
        {"rew", ButtonReport | RewButton, 1},
        {"menu", ButtonReport | MenuButton, 2},
        {"play", ButtonReport | PlayButton, 3},
        {"ff", ButtonReport | FfButton, 4},
        {"rew and ff", ButtonReport | RewButton | FfButton, 1},
        {"play and ff", ButtonReport | PlayButton | FfButton, 3},
        {"rew in a word without the report tag", RewButton, 0},
    };
    std::vector<TestImage> images = SeparateImages(5);
    std::vector<std::uint8_t> firmware = BuildFirmware(images, Loader());
    for (const ButtonCase& test : cases) {
        SCOPED_TRACE(test.name);
        ExpectBoots(firmware, test.word, images[test.image]);
    }
}

TEST(LoaderBoot, ButtonForAMissingImageBootsImageZero) {
    const std::uint32_t buttons[] = {0, RewButton, MenuButton, PlayButton, FfButton};
    for (std::size_t count = 1; count <= 5; ++count) {
        std::vector<TestImage> images = SeparateImages(count);
        std::vector<std::uint8_t> firmware = BuildFirmware(images, Loader());
        for (std::size_t wanted = 0; wanted < 5; ++wanted) {
            SCOPED_TRACE(std::to_string(count) + " images, image " + std::to_string(wanted) +
                         " wanted");
            ExpectBoots(firmware, ButtonReport | buttons[wanted],
                        images[wanted < count ? wanted : 0]);
        }
    }
}

struct BrokenEntryCase {
    const char* name;
    // Spoils the image whose loader-table entry lies at entry in the firmware file. Each fault is
    // one that only its own check catches: the others would fault the processor or boot wrongly.
    void (*spoil)(std::vector<std::uint8_t>& firmware, std::size_t entry);
};

TEST(LoaderBoot, ChosenImageThatFailsItsChecksFallsBackToImageZero) {
    const BrokenEntryCase cases[] = {
        {"a data byte changed",
         [](auto& firmware, std::size_t entry) {
             firmware[ReadLe32(firmware, entry + 0x0C) + 7] ^= 1;
         }},
        {"type not !ATA", [](auto& firmware, std::size_t entry) { firmware[entry + 3] = 'B'; }},
        {"data before the master image",
         [](auto& firmware, std::size_t entry) { WriteLe32(firmware, entry + 0x0C, 0x4400); }},
        {"data running past the loader",
         [](auto& firmware, std::size_t entry) { WriteLe32(firmware, entry + 0x10, 0x7FFFFFFF); }},
        {"entry point past the data",
         [](auto& firmware, std::size_t entry) {
             WriteLe32(firmware, entry + 0x18, ReadLe32(firmware, entry + 0x10));
         }},
        {"entry point off a word boundary",
         [](auto& firmware, std::size_t entry) { WriteLe32(firmware, entry + 0x18, 0x42); }},
        {"destination past the end of memory",
         [](auto& firmware, std::size_t entry) { WriteLe32(firmware, entry + 0x14, 0xFFFFF000); }},
    };
    // The last entry stays sound: the loader finds itself behind the last image.
    std::vector<TestImage> images = SeparateImages(4);
    for (const BrokenEntryCase& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<std::uint8_t> firmware = BuildFirmware(images, Loader());
        test.spoil(firmware, TableEntry(firmware, 2));
        ExpectBoots(firmware, ButtonReport | MenuButton, images[0]);
    }
}

TEST(LoaderBoot, NothingBootsWhenImageZeroFailsItsChecksum) {
    std::vector<TestImage> images = SeparateImages(3);
    std::vector<std::uint8_t> firmware = BuildFirmware(images, Loader());
    firmware[ReadLe32(firmware, TableEntry(firmware, 0) + 0x0C)] ^= 0x80;

    ExpectStops(firmware, 0, images[0]);
    ExpectStops(firmware, ButtonReport | FfButton, images[0]); // no image 4 to choose
    // The chosen image still boots when it is sound itself.
    ExpectBoots(firmware, ButtonReport | MenuButton, images[2]);
}

struct MoveCase {
    const char* name;
    std::int32_t shift; // destination minus source
};

TEST(LoaderBoot, MovesImagesOverlappingTheirSourceInBothDirections) {
    // Image 0 fills 0x1000 bytes, so image 1 lies at 0x1000 into the master image.
    const std::uint32_t source = RamStart + 0x1000;
    const MoveCase cases[] = {
        {"down to the start of memory", -0x1000},
        {"down by a few bytes", -5},
        {"up by half its length", 0x1800},
        {"up by a few bytes", 3},
    };
    for (const MoveCase& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<TestImage> images = {ImageAt(0x1000, 1, RamStart + 0x01000000),
                                         ImageAt(0x3001, 2, source + test.shift),
                                         ImageAt(0x2000, 3, RamStart + 0x01100000)};
        std::vector<std::uint8_t> firmware = BuildFirmware(images, Loader());
        ASSERT_EQ(ReadLe32(firmware, TableEntry(firmware, 1) + 0x0C), ImageAreaStart + 0x1000);
        ExpectBoots(firmware, ButtonReport | RewButton, images[1]);
    }
}

TEST(LoaderBoot, MovesAnImageThatLandsOnTheLoader) {
    // Image 0 fills 0x1000 bytes and image 1 0x3000, so the loader lies 0x4000 into the master.
    const std::uint32_t loader = RamStart + 0x4000;
    const MoveCase cases[] = {
        {"covering the whole loader", -0x1000},
        {"beginning inside the loader", 0x10},
        {"ending inside the loader", -0x2C00},
    };
    for (const MoveCase& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<TestImage> images = {ImageAt(0x1000, 1, RamStart + 0x01000000),
                                         ImageAt(0x3000, 2, loader + test.shift)};
        std::vector<std::uint8_t> firmware = BuildFirmware(images, Loader());
        ASSERT_EQ(Player(firmware, 0).LoaderAddress(), loader);
        ExpectBoots(firmware, ButtonReport | RewButton, images[1]);
    }

    SCOPED_TRACE("the only image, just behind the master's start");
    std::vector<TestImage> single = {ImageAt(0x1000, 4, RamStart + 0x200)};
    ExpectBoots(BuildFirmware(single, Loader()), 0, single[0]);
}

} // namespace
