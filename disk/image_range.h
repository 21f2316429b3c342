// A byte range of a file: what a root image occupies in the installer's own file.
#pragma once

#include <cstdint>

namespace sorvex {

// From start up to, not including, end.
struct ImageRange {
    std::int64_t start = 0;
    std::int64_t end = 0;
};

} // namespace sorvex
