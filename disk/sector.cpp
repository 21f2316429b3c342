// Partition entries go through the little-endian helpers, never a packed struct.
#include "disk/sector.h"

#include "disk/little_endian.h"

#include <algorithm>
#include <string_view>

namespace sorvex {

// Takes partition entries and two fixed signatures out of a sector's bytes. Entry 2, for example,
// starts at 446 + 16 * 1 = 462, so its first sector is read from byte 470 on.
PartitionEntry ReadPartitionEntry(const Sector& sector, int entry) {
    const std::size_t at = PartitionEntryOffset(entry);
    return {sector[at + EntryStatus], sector[at + EntryType],
            GetLe32(sector, at + EntryFirstSector), GetLe32(sector, at + EntrySectorCount)};
}

bool HasBootSignature(const Sector& sector) {
    return sector[SignatureOffset] == 0x55 && sector[SignatureOffset + 1] == 0xAA;
}

bool HasPlayerSignature(const Sector& sector) {
    constexpr std::string_view signature = "iPod";
    // The comparison is exact, byte for byte, and covers bytes 71 to 74.
    return std::equal(signature.begin(), signature.end(), sector.begin() + 71);
}

} // namespace sorvex
