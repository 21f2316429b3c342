// What the held player holds in the plan's area, sector by sector, as the run last read or wrote
// it. A write of bytes the player already holds is skipped, and a read-back or a check of what
// was read compares with what is known: kept as hashes, sixteen bytes a sector, so the area is
// known without being held.
#pragma once

#include "disk/disk_stretch.h"
#include "payload/catalogue/content_hash.h"

#include <cstdint>
#include <span>
#include <vector>

namespace sorvex {

class KnownSectors {
  public:
    KnownSectors();

    // The player holds these bytes from position (whole sectors inside the area) now.
    void Record(std::int64_t position, std::span<const std::uint8_t> bytes);

    // The stretches of sectors of a write of bytes at position that the player is not known to
    // hold already, in disk order, neighbours joined.
    std::vector<DiskStretch> Differing(std::int64_t position,
                                       std::span<const std::uint8_t> bytes) const;

    // Where the first sector of bytes read at position is not what is known of it, or -1 when
    // every one is.
    std::int64_t FirstMismatch(std::int64_t position, std::span<const std::uint8_t> bytes) const;

  private:
    std::vector<Hash128> hashes_;
    std::vector<bool> known_;
};

// Stretches in disk order joined where they touch or overlap.
std::vector<DiskStretch> Joined(std::vector<DiskStretch> stretches);

} // namespace sorvex
