// LoaderStore: the player's boot loader as the installer carries it, one 16-bit value per loader
// byte, and the fixed rule that turns each value back into its byte.
#pragma once

#include <cstddef>
#include <cstdint>

extern const std::uint16_t LoaderStore[];
extern const std::size_t LoaderStoreLength;

// The loader byte that a stored value stands for: the value's five decimal digits, leading zeros
// included, read backwards as a decimal number, of which the low 8 bits are kept.
constexpr std::uint8_t DecodeLoaderValue(std::uint16_t value) {
    std::uint32_t reversed = 0;
    for (int digit = 0; digit < 5; ++digit) {
        reversed = reversed * 10 + value % 10;
        value /= 10;
    }
    return static_cast<std::uint8_t>(reversed & 0xFF);
}
