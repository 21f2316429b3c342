// The least an install or a restore can do to a player's disk: read sector 0 and the area the plan
// may change once, write each run of sectors that differs between the disk before and after once,
// and make it durable with one sync.
#pragma once

#include "bench/file_io.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sorvex::bench {

struct SectorRun {
    std::int64_t Offset = 0;
    std::int64_t Length = 0;
};

// The runs of 512-byte sectors that differ between two disk images of one length, in order;
// nothing when they cannot be read or differ in length.
std::optional<std::vector<SectorRun>> ChangedSectors(const std::string& before,
                                                     const std::string& after);

// The floor's accesses for those changed runs.
FileIo FloorIo(const std::vector<SectorRun>& changed);

} // namespace sorvex::bench
