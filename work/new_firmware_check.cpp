// Reads only the header and the boot table's first entry; in a version-3 file an entry's data
// begin one sector after its devOffset.
#include "work/new_firmware_check.h"

#include "disk/disk_map.h"
#include "disk/little_endian.h"
#include "platform/file.h"

#include <array>
#include <cstdint>

namespace sorvex {

namespace {

constexpr std::int64_t MagicOffset = 0x100;
constexpr std::int64_t VersionOffset = 0x10A;
constexpr std::int64_t BootTableOffset = 0x4200;
constexpr std::int64_t EntrySize = 40;
constexpr std::size_t EntryDevOffset = 0x0C;
constexpr std::size_t EntryLength = 0x10;
constexpr std::int64_t Version3DataShift = 0x200;

// A short read counts as failure, so a file that ends inside a field gets the result of the check
// that wanted that field.
bool ReadWhole(platform::File& file, std::int64_t position, std::span<std::uint8_t> into) {
    return file.ReadAt(position, into) == static_cast<std::int64_t>(into.size());
}

} // namespace

NewFirmwareCheck CheckNewFirmware(const std::string& path) {
    platform::OpenResult opened = platform::OpenForSharedRead(path);
    if (opened.error != platform::OpenError::None) {
        return NewFirmwareCheck::Missing;
    }
    const std::int64_t length = opened.file.Length();
    if (length <= 0) {
        return NewFirmwareCheck::Missing;
    }
    if (length > FirmwarePartitionSize) {
        return NewFirmwareCheck::TooLarge;
    }
    // Twelve bytes from 0x100 reach through 0x10B, so one read brings both the magic and the two
    // version bytes.
    std::array<std::uint8_t, 12> header{};
    if (!ReadWhole(opened.file, MagicOffset, header) || header[0] != ']' || header[1] != 'i' ||
        header[2] != 'h' || header[3] != '[') {
        return NewFirmwareCheck::NoHeader;
    }
    // 0x10A - 0x100 = 10, the version's low byte within header; its high byte at 11 must be zero.
    const std::size_t version = VersionOffset - MagicOffset;
    if (header[version] != 3 || header[version + 1] != 0) {
        return NewFirmwareCheck::NotVersion3;
    }
    std::array<std::uint8_t, EntrySize> master{};
    if (!ReadWhole(opened.file, BootTableOffset, master)) {
        return NewFirmwareCheck::MasterOutside;
    }
    // The first operand is widened to 64 bits, so large 32-bit fields cannot wrap the sum to a
    // small value that passes. With devOffset 0x4400 and length 0x1000 the data end at 0x5600: a
    // file of exactly 0x5600 bytes is Good, one byte less is MasterOutside.
    const std::int64_t dataEnd = std::int64_t{GetLe32(master, EntryDevOffset)} + Version3DataShift +
                                 GetLe32(master, EntryLength);
    return dataEnd <= length ? NewFirmwareCheck::Good : NewFirmwareCheck::MasterOutside;
}

} // namespace sorvex
