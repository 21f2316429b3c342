// The map's fields are big-endian. Its entries are a block apart, the block size being the driver
// descriptor's own (512 on the players seen formatted by a Mac; any power of two from 512 to 4096
// is read).
#include "disk/apple_partition_map.h"

#include <algorithm>
#include <string_view>

namespace sorvex {

namespace {

constexpr auto Block512 = static_cast<std::size_t>(SectorSize);
constexpr std::size_t BlockSizeField = 2;
constexpr std::size_t EntryCountField = 4;
constexpr std::size_t EntryTypeField = 48;
constexpr std::size_t EntryTypeLength = 32;
constexpr std::string_view FirmwarePartitionType = "Apple_MDFW";

// Does no bounds check of its own: at + width must lie inside bytes. The two bytes 02 00 give 512.
std::uint32_t BigEndian(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        value = value << 8 | bytes[at + i];
    }
    return value;
}

// The length is tested first, so a text that would run past the end is simply not found.
bool StartsWith(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view text) {
    return at + text.size() <= bytes.size() &&
           std::equal(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

} // namespace

bool HasMacMapSignature(const Sector& sector) {
    return sector[0] == 'E' && sector[1] == 'R';
}

bool IsMacFormattedPlayer(std::span<const std::uint8_t> start) {
    if (start.size() < 2 * Block512 || !StartsWith(start, 0, "ER")) {
        return false;
    }
    std::size_t block = BigEndian(start, BlockSizeField, 2);
    // A power of two shares no bit with the number below it. A size of 1536 fails that test and is
    // read as 512.
    if (block < Block512 || block > 4096 || (block & (block - 1)) != 0) {
        block = Block512;
    }
    if (!StartsWith(start, block, "PM")) {
        return false;
    }
    const std::size_t entries = BigEndian(start, block + EntryCountField, 4);
    // The second condition bounds the walk by the bytes at hand, whatever count the map claims:
    // 32,768 bytes hold entries 1 to 63 with 512-byte blocks, 1 to 7 with 4096-byte ones.
    for (std::size_t entry = 1; entry <= entries && (entry + 1) * block <= start.size(); ++entry) {
        const std::size_t at = entry * block;
        if (!StartsWith(start, at, "PM")) {
            return false;
        }
        const std::string_view type(
            reinterpret_cast<const char*>(start.data() + at + EntryTypeField), EntryTypeLength);
        // The name ends at its first NUL, or fills all 32 bytes when there is none; comparing the
        // whole field would fail on the padding.
        if (type.substr(0, type.find('\0')) == FirmwarePartitionType) {
            return true;
        }
    }
    return false;
}

} // namespace sorvex
