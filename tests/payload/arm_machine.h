// An emulated ARM processor with memory regions, for running the code that the installer carries
// for the player.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct uc_struct;

class ArmMachine {
  public:
    ArmMachine();
    ~ArmMachine();
    ArmMachine(const ArmMachine&) = delete;
    ArmMachine& operator=(const ArmMachine&) = delete;

    // Adds zero-filled memory; address and size are multiples of 4 KiB.
    void Map(std::uint32_t address, std::uint32_t size);
    void Write(std::uint32_t address, std::span<const std::uint8_t> bytes);
    void WriteWord(std::uint32_t address, std::uint32_t value);
    std::vector<std::uint8_t> Read(std::uint32_t address, std::size_t size);

    // Runs in ARM state from start until the pc reaches stop or maxInstructions have run. Returns
    // false when the processor faulted (unmapped memory, undefined instruction).
    bool Run(std::uint32_t start, std::uint32_t stop, std::size_t maxInstructions);
    std::uint32_t Pc();

  private:
    uc_struct* engine_ = nullptr;
};
