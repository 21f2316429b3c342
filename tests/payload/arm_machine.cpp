// The emulated ARM processor on the Unicorn engine. The ARM926 model runs the player's ARMv4T code
// unchanged; it is the oldest processor that the engine offers.
#include "tests/payload/arm_machine.h"

#include <stdexcept>
#include <string>
#include <unicorn/unicorn.h>

namespace {

void Check(uc_err error, const char* what) {
    if (error != UC_ERR_OK)
        throw std::runtime_error(std::string(what) + ": " + uc_strerror(error));
}

} // namespace

// The engine loses a little memory when the emulated program writes into a page whose code it has
// translated, as the loader does when it moves an image next to itself. The leak is the engine's;
// the sanitizer build reports only ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libunicorn.so\n";
}

ArmMachine::ArmMachine() {
    Check(uc_open(UC_ARCH_ARM, UC_MODE_ARM, &engine_), "uc_open");
    Check(uc_ctl_set_cpu_model(engine_, UC_CPU_ARM_926), "uc_ctl_set_cpu_model");
}

ArmMachine::~ArmMachine() {
    uc_close(engine_);
}

void ArmMachine::Map(std::uint32_t address, std::uint32_t size) {
    Check(uc_mem_map(engine_, address, size, UC_PROT_ALL), "uc_mem_map");
}

void ArmMachine::Write(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    Check(uc_mem_write(engine_, address, bytes.data(), bytes.size()), "uc_mem_write");
}

void ArmMachine::WriteWord(std::uint32_t address, std::uint32_t value) {
    const std::uint8_t bytes[] = {
        static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    Write(address, bytes);
}

std::vector<std::uint8_t> ArmMachine::Read(std::uint32_t address, std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    Check(uc_mem_read(engine_, address, bytes.data(), size), "uc_mem_read");
    return bytes;
}

bool ArmMachine::Run(std::uint32_t start, std::uint32_t stop, std::size_t maxInstructions) {
    return uc_emu_start(engine_, start, stop, 0, maxInstructions) == UC_ERR_OK;
}

std::uint32_t ArmMachine::Pc() {
    std::uint32_t pc = 0;
    Check(uc_reg_read(engine_, UC_ARM_REG_PC, &pc), "uc_reg_read");
    return pc;
}
