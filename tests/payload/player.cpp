// Loading a firmware file as the player's boot program does: boot-table entry 0, the master
// image, with its data one sector behind its devOffset under format version 3.
#include "tests/payload/player.h"

#include "tests/payload/test_firmware.h"

#include <span>
#include <stdexcept>

namespace {

constexpr std::size_t MasterEntry = 0x4200;
constexpr std::uint32_t Version3DataShift = 0x200;

} // namespace

Player::Player(const std::vector<std::uint8_t>& firmware, std::uint32_t buttonWord) {
    machine_.Map(RamStart, RamSize);
    machine_.Map(ButtonRegister & ~0xFFFu, 0x1000);
    machine_.WriteWord(ButtonRegister, buttonWord);

    std::uint32_t position = ReadLe32(firmware, MasterEntry + 0x0C) + Version3DataShift;
    std::uint32_t length = ReadLe32(firmware, MasterEntry + 0x10);
    std::uint32_t address = ReadLe32(firmware, MasterEntry + 0x14);
    if (address != RamStart || position + length > firmware.size())
        throw std::runtime_error("not a version-3 firmware for the player");
    machine_.Write(address, std::span(firmware).subspan(position, length));
    loaderAddress_ = address + ReadLe32(firmware, MasterEntry + 0x18);
}

bool Player::Boot(std::uint32_t stop, std::size_t instructionBudget) {
    return machine_.Run(loaderAddress_, stop, instructionBudget);
}
