// The seams under every write of this layer. Through the fault, tests make a chosen write fail as
// a failing disk would, so that each transfer's failure path is exercised at every block; through
// the journal, they see every byte that reached a disk, in order, to replay it up to any point
// (a power cut) and judge what the player would do then.
#pragma once

#include "platform/file.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace sorvex::platform {

// Asked before each write with its position and size; true makes that write fail untouched.
using WriteFault = std::function<bool(std::int64_t position, std::size_t count)>;

// Installs the fault (an empty one removes it). Tests only.
void SetWriteFault(WriteFault fault);

bool WriteFaultFires(std::int64_t position, std::size_t count);

// Told of each write that completed (on which disk or file, where, and the bytes), and of each
// flush that succeeded: between two flushes a disk may keep any subset of the writes.
struct WriteJournal {
    std::function<void(const FileIdentity& file, std::int64_t position,
                       std::span<const std::uint8_t> bytes)>
        Write;
    std::function<void(const FileIdentity& file)> Flush;
};

// Installs the journal (an empty one removes it). Tests only.
void SetWriteJournal(WriteJournal journal);

bool WriteJournalInstalled();

void JournalWrite(const FileIdentity& file, std::int64_t position,
                  std::span<const std::uint8_t> bytes);

void JournalFlush(const FileIdentity& file);

} // namespace sorvex::platform
