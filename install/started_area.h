// What a player starts, read from its firmware area. After an install cut off between its two
// boot-table switches the player starts the staged copy of the new firmware, which lies beyond the
// area an install saves; both the install and the restore must see it to carry on from there.
#pragma once

#include "layout/own_system_check.h"
#include "platform/file.h"
#include "player/transfers.h"

#include <cstdint>
#include <vector>

namespace sorvex {

// Reads the firmware area as an install saves it and, only where what the player starts lies
// beyond it, the stretch a backup holds up to where its data end (the whole stretch where they
// do not end inside it). `started` is what the player starts, set when
// `problem` comes back None; the result is a failed read of the player, if any.
TransferResult ReadStartedArea(platform::File& player, std::vector<std::uint8_t>& area,
                               OwnSystem& started, OwnSystemProblem& problem,
                               const ProcessMessagesHook& hook);

} // namespace sorvex
