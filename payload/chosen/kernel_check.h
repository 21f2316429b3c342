// What a kernel file that the user brings must look like before it is built into the firmware:
// the raw image that the loader jumps into. The forms a kernel build or a download usually comes in
// instead, an ELF file, a gzip stream or a U-Boot image, are told apart so that the user can be
// told what to give instead; whether it fits beside the player's own system is the install's plan
// to say, since only the player knows how much room is left.
#pragma once

#include <cstdint>
#include <span>

namespace sorvex {

enum class KernelProblem {
    None,
    Empty,
    Elf,         // give the raw image: objcopy -O binary
    Gzip,        // give the image unpacked
    UBootImage,  // give the image behind its 64-byte header
    NoArmBranch, // the first word is no ARM branch; taken only when the user insists
};

// head: the file's first bytes (at least 64 when the file has them); length: the file's length.
KernelProblem CheckKernelStart(std::span<const std::uint8_t> head, std::int64_t length);

} // namespace sorvex
