// Lays out a version-3 firmware file the way the firmware tool does, for builds without the tool:
// the images from 0x4600 at multiples of 512 bytes, the loader behind them with the loader table
// written into it, and the master image entry that spans both.
#include "TestFirmware.h"

#include <algorithm>
#include <numeric>

namespace {

// Builds a firmware file in memory, from the front to the back and then inwards. BuildFirmware
// first places images and loader, then writes the loader table, and last the master entry, whose
// checksum covers all of the bytes from 0x4600. WriteEntry gives both kinds of entry the same
// form, and ByteSum supplies their checksums.
constexpr std::size_t BootTable = 0x4200;
constexpr std::size_t ImageAreaStart = 0x4600;
constexpr std::size_t LoaderTable = 0x100;
constexpr std::size_t EntrySize = 40;
constexpr std::uint32_t MasterAddress = 0x10000000;

// Rounds up to a multiple of 0x200 and keeps a position that is one already: 0x4601 becomes
// 0x4800, 0x4600 stays.
std::size_t AlignUp(std::size_t position) {
    return (position + 0x1FF) & ~std::size_t{0x1FF};
}

// The uint32_t start value makes the sum unsigned, so a large image wraps modulo 2^32.
std::uint32_t ByteSum(std::span<const std::uint8_t> bytes) {
    return std::accumulate(bytes.begin(), bytes.end(), std::uint32_t{0});
}

// Needs 40 bytes at the target. The words at 0x08 and 0x20 are not written and keep what was
// there.
void WriteEntry(std::span<std::uint8_t> at, std::uint32_t position, std::uint32_t length,
                std::uint32_t address, std::uint32_t entryOffset, std::uint32_t checksum) {
    std::copy_n("!ATA", 4, at.begin());
    WriteLe32(at, 0x04, 0x6F736F73);
    WriteLe32(at, 0x0C, position);
    WriteLe32(at, 0x10, length);
    WriteLe32(at, 0x14, address);
    WriteLe32(at, 0x18, entryOffset);
    WriteLe32(at, 0x1C, checksum);
    WriteLe32(at, 0x24, 0xFFFFFFFF);
}

} // namespace

std::vector<std::uint8_t> BuildFirmware(const std::vector<TestImage>& images,
                                        const std::vector<std::uint8_t>& loader) {
    std::vector<std::uint8_t> firmware(ImageAreaStart);
    std::vector<std::size_t> positions;
    for (const TestImage& image : images) {
        positions.push_back(positions.empty() ? ImageAreaStart : AlignUp(firmware.size()));
        // Fills the gap with zeros. A first image of 0x250 bytes ends at 0x4850, so the second
        // starts at 0x4A00.
        firmware.resize(positions.back());
        firmware.insert(firmware.end(), image.data.begin(), image.data.end());
    }
    std::size_t loaderPosition = AlignUp(firmware.size());
    firmware.resize(loaderPosition);
    firmware.insert(firmware.end(), loader.begin(), loader.end());
    // The table lies inside the loader, which must have room for it: two images need 0x100 + 2 *
    // 40 = 0x150 bytes.
    for (std::size_t i = 0; i < images.size(); ++i)
        WriteEntry(std::span(firmware).subspan(loaderPosition + LoaderTable + i * EntrySize),
                   static_cast<std::uint32_t>(positions[i]),
                   static_cast<std::uint32_t>(images[i].data.size()), images[i].address,
                   images[i].entryOffset, ByteSum(images[i].data));

    std::span master = std::span(firmware).subspan(ImageAreaStart);
    WriteLe32(firmware, 0x108, 0x0003010C);
    // Must follow the loader table, which is part of the sum. This entry itself lies below 0x4600
    // and does not change it.
    WriteEntry(std::span(firmware).subspan(BootTable), 0x4400,
               static_cast<std::uint32_t>(master.size()), MasterAddress,
               static_cast<std::uint32_t>(loaderPosition - ImageAreaStart), ByteSum(master));
    return firmware;
}
