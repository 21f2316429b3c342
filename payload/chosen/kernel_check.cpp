// The loader starts the kernel by jumping to its first byte in ARM state, so a runnable raw image
// begins with a branch, the B or BL instruction of any condition but the never-used 0b1111.
#include "payload/chosen/kernel_check.h"

#include "disk/little_endian.h"

#include <algorithm>
#include <array>

namespace sorvex {

namespace {

bool StartsWith(std::span<const std::uint8_t> head, std::span<const std::uint8_t> magic) {
    return head.size() >= magic.size() && std::equal(magic.begin(), magic.end(), head.begin());
}

constexpr std::array<std::uint8_t, 4> ElfMagic{0x7F, 'E', 'L', 'F'};
constexpr std::array<std::uint8_t, 2> GzipMagic{0x1F, 0x8B};
// Big-endian in the header, whatever the processor.
constexpr std::array<std::uint8_t, 4> UBootMagic{0x27, 0x05, 0x19, 0x56};

bool IsArmBranch(std::uint32_t instruction) {
    const std::uint32_t condition = instruction >> 28;
    return (instruction & 0x0E000000U) == 0x0A000000U && condition != 0xFU;
}

} // namespace

KernelProblem CheckKernelStart(std::span<const std::uint8_t> head, std::int64_t length) {
    if (length <= 0 || head.empty()) {
        return KernelProblem::Empty;
    }
    if (StartsWith(head, ElfMagic)) {
        return KernelProblem::Elf;
    }
    if (StartsWith(head, GzipMagic)) {
        return KernelProblem::Gzip;
    }
    if (StartsWith(head, UBootMagic)) {
        return KernelProblem::UBootImage;
    }
    if (head.size() < 4 || !IsArmBranch(GetLe32(head, 0))) {
        return KernelProblem::NoArmBranch;
    }
    return KernelProblem::None;
}

} // namespace sorvex
