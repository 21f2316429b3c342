// The one copy loop under every transfer.
#pragma once

#include "player/player_drive.h"
#include "player/transfers.h"

#include <cstdint>
#include <string>

namespace sorvex {

enum class PlayerSide { Source, Destination };

struct BlockCopy {
    PlayerSide player = PlayerSide::Source;
    std::int64_t sourceStart = 0;
    std::int64_t destinationStart = 0;
    // Bytes taken from the source.
    std::int64_t length = 0;
    std::int64_t blockSize = 0;
    // Whether a short last block goes out whole, zero-filled.
    bool wholeBlocks = false;
};

// Opens the player, then the file on the other side (a work file written is created anew), and
// copies block by block. Stops with 0 at the first open, read or write that fails or comes short;
// nothing but bytes read from the source and the zero filler of a last block reaches the
// destination, and nothing at all when the copy would write the player outside the plan.
int CopyBlocks(const PlayerDrive& drive, const std::string& filePath, const BlockCopy& copy,
               const ProcessMessagesHook& processMessages);

} // namespace sorvex
