/*
 * Writes a whole number with a comma between groups of three digits, and the sign in front.
 */
#include "bench/grouped_number.h"

namespace sorvex::bench {

std::string Grouped(std::int64_t number) {
    const std::string digits = std::to_string(number < 0 ? -number : number);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // True when a multiple of three digits is left: 1234567 gets commas at i = 1 and i = 4,
        // giving 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            grouped += ',';
        }
        grouped += digits[i];
    }
    return number < 0 ? "-" + grouped : grouped;
}

} // namespace sorvex::bench
