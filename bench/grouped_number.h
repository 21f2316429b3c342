// Whole numbers as the benchmarks print them: 41,094,656.
#pragma once

#include <cstdint>
#include <string>

namespace sorvex::bench {

std::string Grouped(std::int64_t number);

} // namespace sorvex::bench
