// Whether the firmware a player starts is one this installer built, and the player's own system
// inside it: a reinstall carries that system over, never the whole firmware around it again.
#pragma once

#include "layout/own_system_check.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace sorvex {

// started: boot-table entry 0 of the firmware area, as CheckOwnSystem found it; loader: the loader
// this installer carries. When the started image is a master image this installer built (its
// entry point is that loader, its table's image 0 whole and inside the master), image 0 of the
// loader's table, with where its data lie in the area; otherwise nothing.
std::optional<OwnSystem> SystemInsideOurFirmware(std::span<const std::uint8_t> firmwareArea,
                                                 const OwnSystem& started,
                                                 std::span<const std::uint8_t> loader);

// Image `slot` (0 to 4) of the loader's table in a master image built as this installer builds
// them, with where its data lie in the area: in the master image, before the loader. Nothing when
// the slot holds no "!ATA" image or its data lie elsewhere. Its data are not checked here.
std::optional<OwnSystem> LoaderTableImage(std::span<const std::uint8_t> firmwareArea,
                                          const OwnSystem& started, int slot);

// The loader's length in a master image built as this installer builds them: it ends the image.
std::int64_t LoaderLength(const OwnSystem& started);

// The firmware area as the player's own firmware would have it: boot-table entry 0 describing the
// system found inside this installer's firmware, at its place, so that the firmware tool splits
// out that system, exactly as from the player's original firmware.
std::vector<std::uint8_t> AreaStartingSystem(std::span<const std::uint8_t> firmwareArea,
                                             const OwnSystem& system);

} // namespace sorvex
