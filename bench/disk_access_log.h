// The log that the disk access recorder writes while the installer runs, and its reading: one line
// per call that moved bytes of, or made durable, a recorded file, in the order the calls returned.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sorvex::bench {

// The recorder's settings, from the environment of the recorded program: where the log goes, and
// the recorded files as a colon-separated list of canonical absolute paths, each a file or a
// folder whose files at any depth are recorded. A file's role is its entry's place in that list.
inline constexpr const char* AccessLogVariable = "SORVEX_ACCESS_LOG";
inline constexpr const char* RecordedFilesVariable = "SORVEX_RECORDED_FILES";

// The list's first entry is the player's disk image, which a replay puts in another place.
inline constexpr int DiskImageRole = 0;

enum class AccessKind : char {
    Read = 'r',
    Write = 'w',
    Fsync = 'f',
    Fdatasync = 'd',
    SyncFileRange = 'g',
    Syncfs = 'y',
    // sync(2): every file, so no role of its own.
    SyncAll = 'Y',
    // A recorded file mapped into memory or opened as a stdio stream: its bytes then move where
    // no call of ours sees them, and the log cannot be trusted.
    Mapped = 'm',
    Streamed = 't',
};

struct Access {
    AccessKind Kind = AccessKind::Read;
    int Role = -1;
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    // The descriptor's status flags at the call (O_DIRECT, O_DSYNC, ...); for sync_file_range,
    // its own flags.
    int Flags = 0;
    // Where the bytes moved and how many did; for sync_file_range, its range.
    std::int64_t Offset = 0;
    std::int64_t Length = 0;
    std::string Path;
};

// One line: kind, role, device, inode, flags (hexadecimal), offset, length, then the path to the
// end of the line.
inline constexpr const char* AccessLineFormat = "%c %d %llu %llu %x %lld %lld %s\n";

// Every access in the log; nothing when it cannot be read or a line is not an access.
std::optional<std::vector<Access>> ReadAccessLog(const std::string& path);

} // namespace sorvex::bench
