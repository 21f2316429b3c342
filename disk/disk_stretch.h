// A stretch of the player's disk by its byte positions.
#pragma once

#include <cstdint>

namespace sorvex {

// The bytes [Begin, End).
struct DiskStretch {
    std::int64_t Begin = 0;
    std::int64_t End = 0;
    bool operator==(const DiskStretch&) const = default;
};

} // namespace sorvex
