/*
 * Quotes a word by closing, escaping and reopening at each single quote, and takes the median from
 * a sorted copy, which must not be empty.
 */
#include "bench/timed_commands.h"

#include <algorithm>

namespace sorvex::bench {

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace sorvex::bench
