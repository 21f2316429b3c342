// The read side of the player's firmware format: the header, the boot table's 40-byte image
// entries, where an image's data lie, and the byte sum that guards them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace sorvex {

inline constexpr std::size_t FirmwareMagicOffset = 0x100;
inline constexpr std::array<std::uint8_t, 4> FirmwareMagic = {']', 'i', 'h', '['};
inline constexpr std::size_t FirmwareVersionOffset = 0x10A;
inline constexpr std::size_t FirmwareHeaderSize = FirmwareVersionOffset + 2;

inline constexpr std::size_t BootTableOffset = 0x4200;
inline constexpr std::size_t ImageEntrySize = 40;

// Under format version 3 an image's data lie one sector behind its devOffset.
inline constexpr std::uint16_t FirmwareVersion3 = 3;
inline constexpr std::int64_t Version3DataShift = 0x200;

// An extracted image file: the image's entry, zeros up to here, then its data.
inline constexpr std::size_t ExtractedImageHeadSize = 0x200;

inline constexpr std::array<std::uint8_t, 4> AtaImageType = {'!', 'A', 'T', 'A'};

// Offsets inside a 40-byte image entry.
inline constexpr std::size_t ImageEntryType = 0x00;
inline constexpr std::size_t ImageEntryId = 0x04;
inline constexpr std::size_t ImageEntryReserved = 0x08;
inline constexpr std::size_t ImageEntryDevOffset = 0x0C;
inline constexpr std::size_t ImageEntryLen = 0x10;
inline constexpr std::size_t ImageEntryAddr = 0x14;
inline constexpr std::size_t ImageEntryEntryOffset = 0x18;
inline constexpr std::size_t ImageEntryChksum = 0x1C;
inline constexpr std::size_t ImageEntryVers = 0x20;
inline constexpr std::size_t ImageEntryLoadAddr = 0x24;

struct ImageEntry {
    std::array<std::uint8_t, 4> type;
    std::uint32_t id;
    std::array<std::uint8_t, 4> reserved;
    std::uint32_t devOffset;
    std::uint32_t len;
    std::uint32_t addr;
    std::uint32_t entryOffset; // the entry point, counted from the first data byte
    std::uint32_t chksum;
    std::uint32_t vers;
    std::uint32_t loadAddr;

    bool operator==(const ImageEntry&) const = default;
};

// The 40 bytes at offset; the caller makes sure they lie inside bytes.
ImageEntry ReadImageEntry(std::span<const std::uint8_t> bytes, std::size_t offset);
void WriteImageEntry(std::span<std::uint8_t> bytes, std::size_t offset, const ImageEntry& entry);

// "]ih[" at 0x100; false when the bytes end before it.
bool HasFirmwareHeader(std::span<const std::uint8_t> firmware);

// The 16-bit format version at 0x10A; 0 when the bytes end before it.
std::uint16_t FirmwareVersion(std::span<const std::uint8_t> firmware);

// Where the data of the entry begin in the firmware.
constexpr std::int64_t ImageDataOffset(const ImageEntry& entry, std::uint16_t version) {
    return std::int64_t{entry.devOffset} + (version == FirmwareVersion3 ? Version3DataShift : 0);
}

// The unsigned 32-bit sum of the bytes, as an entry's chksum holds it for its data.
std::uint32_t ByteSum(std::span<const std::uint8_t> bytes);

} // namespace sorvex
