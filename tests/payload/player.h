// The player as its boot program leaves it for the loader: its RAM holding the master image of a
// firmware file at the master's load address, the click-wheel controller's data word holding the
// buttons, and the processor about to start the loader at the master's entry offset.
#pragma once

#include "tests/payload/arm_machine.h"

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr std::uint32_t RamStart = 0x10000000;
constexpr std::uint32_t RamSize = 32 << 20;
constexpr std::uint32_t ButtonRegister = 0x7000C140;
constexpr std::uint32_t ButtonReport = 0x8000001A;
constexpr std::uint32_t RewButton = 0x400;
constexpr std::uint32_t MenuButton = 0x1000;
constexpr std::uint32_t PlayButton = 0x800;
constexpr std::uint32_t FfButton = 0x200;

class Player {
  public:
    Player(const std::vector<std::uint8_t>& firmware, std::uint32_t buttonWord);

    // Runs the loader until the pc reaches stop, or until the instruction budget is spent when
    // stop is never reached. False when the processor faulted.
    bool Boot(std::uint32_t stop, std::size_t instructionBudget = 50'000'000);

    std::uint32_t LoaderAddress() const { return loaderAddress_; }
    ArmMachine& Machine() { return machine_; }

  private:
    ArmMachine machine_;
    std::uint32_t loaderAddress_ = 0;
};
