// The time a player's microdrive behind USB 2.0 would take for a file's accesses: its bytes at the
// bus's rate, a seek for every read or write that does not start where the one before ended (the
// first included), and a cache flush for every sync.
#pragma once

#include "bench/file_io.h"

#include <cstdint>

namespace sorvex::bench {

inline constexpr double MicrodriveBytesPerSecond = 12.5e6;
inline constexpr double MicrodriveSeekSeconds = 0.012;
inline constexpr double MicrodriveSyncSeconds = 0.008;

struct MicrodriveTime {
    std::int64_t Bytes = 0;
    int Seeks = 0;
    int Syncs = 0;

    double TransferSeconds() const { return static_cast<double>(Bytes) / MicrodriveBytesPerSecond; }
    double SeekSeconds() const { return Seeks * MicrodriveSeekSeconds; }
    double SyncSeconds() const { return Syncs * MicrodriveSyncSeconds; }
    double Seconds() const { return TransferSeconds() + SeekSeconds() + SyncSeconds(); }
};

MicrodriveTime MicrodriveTimeOf(const FileIo& io);

} // namespace sorvex::bench
