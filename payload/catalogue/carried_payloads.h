// The payloads that the installer's executable carries as read-only data, placed there whole by
// the build; nothing is read from the source or build tree at run time.
#pragma once

#include <cstdint>
#include <span>

namespace sorvex {

// bootmerge, as the same build linked it.
std::span<const std::uint8_t> CarriedTool();

// The kernel image for the player.
std::span<const std::uint8_t> CarriedKernel();

} // namespace sorvex
