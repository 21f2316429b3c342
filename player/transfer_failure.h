// Where and why a raw block transfer stopped, so the cause reaches the user and not only "failed".
#pragma once

#include "platform/file.h"

#include <cstdint>
#include <optional>

namespace sorvex {

// The side of the copy that failed: the player's disk, or the file on the other side.
enum class TransferSide { Player, File };

enum class TransferAction {
    Open,
    Read, // failed, or came short of what the copy needs
    Write,
    Flush,
    Refused, // the copy would write the player outside the plan, or its source is not where it
             // should be; nothing was done
};

struct TransferFailure {
    TransferSide Side = TransferSide::Player;
    TransferAction Action = TransferAction::Open;
    platform::OpenError Error = platform::OpenError::Other;
    // The byte position on that side where it happened; -1 for an open or a refusal.
    std::int64_t Position = -1;
};

// Empty when the transfer completed.
using TransferResult = std::optional<TransferFailure>;

} // namespace sorvex
