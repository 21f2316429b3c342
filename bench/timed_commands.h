// What the benchmarks that run programs through the shell and time them share.
#pragma once

#include <string>
#include <vector>

namespace sorvex::bench {

// The text as one word for /bin/sh, whatever it holds.
std::string Quoted(const std::string& text);

// The middle one of timed runs (the upper middle of an even count).
double Median(std::vector<double> values);

} // namespace sorvex::bench
