// Firmware files for the loader's tests, built by the firmware tool as the installer builds them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct TestImage {
    std::vector<std::uint8_t> data;
    std::uint32_t address = 0;
    std::uint32_t entryOffset = 0;
    // Added as a raw image, like the installer's kernel: the tool gives it the address 0x10000000
    // and the entry offset 0.
    bool raw = false;
};

// A firmware file for the player (format version 3) that boots the loader and the images, in
// boot order.
std::vector<std::uint8_t> BuildFirmware(const std::vector<TestImage>& images,
                                        const std::vector<std::uint8_t>& loader);

std::uint32_t ReadLe32(std::span<const std::uint8_t> bytes, std::size_t offset);
void WriteLe32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value);
