// Sectors are numbered from the start of the disk; nothing outside the plan's area is ever
// written, so nothing there is kept.
#include "install/known_sectors.h"

#include "disk/disk_map.h"

#include <algorithm>

namespace sorvex {

namespace {

// Counted from sector 0 of the disk, not from the firmware area, so a disk sector number indexes
// both vectors directly. A number at or past this count has no entry, and each method tests for
// that before indexing.
constexpr auto AreaSectors = static_cast<std::size_t>(PlanEnd / SectorSize);

std::span<const std::uint8_t> SectorOf(std::span<const std::uint8_t> bytes, std::size_t index) {
    return bytes.subspan(index * SectorSize, SectorSize);
}

} // namespace

// Nothing is known at first. An entry in hashes_ means nothing until its flag in known_ is set, so
// a comparison has to test the flag first.
KnownSectors::KnownSectors() : hashes_(AreaSectors), known_(AreaSectors, false) {}

void KnownSectors::Record(std::int64_t position, std::span<const std::uint8_t> bytes) {
    // The division rounds down, so a position inside a sector would file the hashes under the
    // wrong sectors.
    const auto first = static_cast<std::size_t>(position / SectorSize);
    for (std::size_t index = 0; index < bytes.size() / SectorSize; ++index) {
        const std::size_t sector = first + index;
        if (sector < AreaSectors) {
            hashes_[sector] = HashOf(SectorOf(bytes, index));
            known_[sector] = true;
        }
    }
}

std::vector<DiskStretch> KnownSectors::Differing(std::int64_t position,
                                                 std::span<const std::uint8_t> bytes) const {
    std::vector<DiskStretch> differing;
    const auto first = static_cast<std::size_t>(position / SectorSize);
    const std::size_t whole = bytes.size() / SectorSize;
    // A piece short of a whole sector is never known to be there: it goes to the write, which
    // refuses it, rather than being passed over unwritten.
    for (std::size_t index = 0; index < whole + (bytes.size() % SectorSize != 0 ? 1 : 0); ++index) {
        const std::size_t sector = first + index;
        // The test of index comes first because SectorOf on a short last piece would reach past
        // the end of bytes.
        if (index < whole && sector < AreaSectors && known_[sector] &&
            hashes_[sector] == HashOf(SectorOf(bytes, index))) {
            continue;
        }
        const std::int64_t begin = position + static_cast<std::int64_t>(index * SectorSize);
        const std::int64_t end =
            std::min(begin + SectorSize, position + static_cast<std::int64_t>(bytes.size()));
        // Sectors are visited in rising order, so only the last stretch can touch this one. Of
        // four sectors from sector 10 with only 11 already held, the result is sector 10 alone,
        // then 12 and 13 as one stretch.
        if (!differing.empty() && differing.back().End == begin) {
            differing.back().End = end;
        } else {
            differing.push_back({begin, end});
        }
    }
    return differing;
}

std::int64_t KnownSectors::FirstMismatch(std::int64_t position,
                                         std::span<const std::uint8_t> bytes) const {
    const auto first = static_cast<std::size_t>(position / SectorSize);
    for (std::size_t index = 0; index < bytes.size() / SectorSize; ++index) {
        const std::size_t sector = first + index;
        // A sector never recorded, or outside the area, counts as a mismatch: not knowing is never
        // taken for agreement.
        if (sector >= AreaSectors || !known_[sector] ||
            hashes_[sector] != HashOf(SectorOf(bytes, index))) {
            return position + static_cast<std::int64_t>(index * SectorSize);
        }
    }
    return -1;
}

std::vector<DiskStretch> Joined(std::vector<DiskStretch> stretches) {
    std::sort(stretches.begin(), stretches.end(),
              [](const DiskStretch& a, const DiskStretch& b) { return a.Begin < b.Begin; });
    std::vector<DiskStretch> joined;
    for (const DiskStretch& stretch : stretches) {
        // Sorting by Begin leaves only the last joined stretch to compare with. The larger End is
        // kept because a stretch may lie inside the one before: 0 to 10 followed by 2 to 5 stays 0
        // to 10.
        if (!joined.empty() && stretch.Begin <= joined.back().End) {
            joined.back().End = std::max(joined.back().End, stretch.End);
        } else {
            joined.push_back(stretch);
        }
    }
    return joined;
}

} // namespace sorvex
