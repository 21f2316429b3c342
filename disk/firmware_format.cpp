// Entries go through the little-endian helpers, never a packed struct, so the firmware reads the
// same on every machine.
#include "disk/firmware_format.h"

#include "disk/little_endian.h"

#include <algorithm>
#include <numeric>

namespace sorvex {

// The subspan makes the field offsets count from the entry's own start. The reserved bytes are
// kept as found, not checked, so that WriteImageEntry can put them back.
ImageEntry ReadImageEntry(std::span<const std::uint8_t> bytes, std::size_t offset) {
    const std::span<const std::uint8_t> at = bytes.subspan(offset, ImageEntrySize);
    ImageEntry entry{};
    std::copy_n(at.begin() + ImageEntryType, entry.type.size(), entry.type.begin());
    entry.id = GetLe32(at, ImageEntryId);
    std::copy_n(at.begin() + ImageEntryReserved, entry.reserved.size(), entry.reserved.begin());
    entry.devOffset = GetLe32(at, ImageEntryDevOffset);
    entry.len = GetLe32(at, ImageEntryLen);
    entry.addr = GetLe32(at, ImageEntryAddr);
    entry.entryOffset = GetLe32(at, ImageEntryEntryOffset);
    entry.chksum = GetLe32(at, ImageEntryChksum);
    entry.vers = GetLe32(at, ImageEntryVers);
    entry.loadAddr = GetLe32(at, ImageEntryLoadAddr);
    return entry;
}

// The ten fields of four bytes cover all 40, so no old byte of the entry survives, and an entry
// read and written back unchanged gives the same bytes.
void WriteImageEntry(std::span<std::uint8_t> bytes, std::size_t offset, const ImageEntry& entry) {
    const std::span<std::uint8_t> at = bytes.subspan(offset, ImageEntrySize);
    std::copy(entry.type.begin(), entry.type.end(), at.begin() + ImageEntryType);
    PutLe32(at, ImageEntryId, entry.id);
    std::copy(entry.reserved.begin(), entry.reserved.end(), at.begin() + ImageEntryReserved);
    PutLe32(at, ImageEntryDevOffset, entry.devOffset);
    PutLe32(at, ImageEntryLen, entry.len);
    PutLe32(at, ImageEntryAddr, entry.addr);
    PutLe32(at, ImageEntryEntryOffset, entry.entryOffset);
    PutLe32(at, ImageEntryChksum, entry.chksum);
    PutLe32(at, ImageEntryVers, entry.vers);
    PutLe32(at, ImageEntryLoadAddr, entry.loadAddr);
}

// The size test guards the comparison: at least 0x104 bytes must be there before the magic is
// looked at.
bool HasFirmwareHeader(std::span<const std::uint8_t> firmware) {
    return firmware.size() >= FirmwareMagicOffset + FirmwareMagic.size() &&
           std::equal(FirmwareMagic.begin(), FirmwareMagic.end(),
                      firmware.begin() + FirmwareMagicOffset);
}

std::uint16_t FirmwareVersion(std::span<const std::uint8_t> firmware) {
    // Both bytes of the version must be present, so 267 bytes give 0 and 268 give the field.
    // ImageDataOffset adds no shift for 0, as it differs from FirmwareVersion3.
    if (firmware.size() < FirmwareHeaderSize) {
        return 0;
    }
    return GetLe16(firmware, FirmwareVersionOffset);
}

// Summed in 32 bits, so the sum wraps exactly as the format's does.
std::uint32_t ByteSum(std::span<const std::uint8_t> bytes) {
    // The type of the starting value is the type of the running sum, so it must stay
    // std::uint32_t. A sum of 0xFFFFFFFF plus a byte of 2 wraps to 1, and no bytes at all sum to
    // 0. The order of the bytes does not affect the result.
    return std::accumulate(bytes.begin(), bytes.end(), std::uint32_t{0},
                           [](std::uint32_t sum, std::uint8_t byte) { return sum + byte; });
}

} // namespace sorvex
