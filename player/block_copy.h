// The copy loop under every transfer that writes the player from a file; WriteToPlayer (from
// memory) shares its per-block write.
#pragma once

#include "platform/file.h"
#include "player/transfers.h"

#include <cstdint>

namespace sorvex {

struct BlockCopy {
    std::int64_t sourceStart = 0;
    std::int64_t destinationStart = 0;
    // Bytes taken from the source.
    std::int64_t length = 0;
    std::int64_t blockSize = 0;
    // Whether a short last block goes out whole, zero-filled.
    bool wholeBlocks = false;
};

// Copies from the source file to the held player block by block. Stops at the first read or
// write that fails or comes short; nothing but bytes read from the source and the zero filler of
// a last block reaches the player, and nothing at all when the copy would write outside the plan.
TransferResult CopyToPlayer(platform::File& source, platform::File& player, const BlockCopy& copy,
                            const ProcessMessagesHook& processMessages);

} // namespace sorvex
