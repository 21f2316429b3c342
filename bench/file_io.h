// What one recorded run did to one file, taken from the access log: its reads, writes and syncs in
// order, and their sums.
#pragma once

#include "bench/disk_access_log.h"

#include <cstdint>
#include <vector>

namespace sorvex::bench {

struct FileAccess {
    AccessKind Kind = AccessKind::Read;
    std::int64_t Offset = 0;
    std::int64_t Length = 0;
    // A write on a descriptor opened with O_SYNC or O_DSYNC, durable when it returns: a sync of
    // its own.
    bool WriteThrough = false;
};

struct FileIo {
    std::vector<FileAccess> Sequence;
    std::int64_t BytesRead = 0;
    std::int64_t BytesWritten = 0;
    int Reads = 0;
    int Writes = 0;
    int WriteThroughWrites = 0;
    // Every fsync, fdatasync, sync_file_range, syncfs and sync, and every write-through write.
    int Syncs = 0;
    // The file was mapped or opened as a stdio stream: bytes moved that the log does not show.
    bool Unseen = false;

    void Add(const FileAccess& access);
};

// The accesses of the files with the given role; a sync(2) syncs every file, so it counts for
// each role.
FileIo FileIoOf(const std::vector<Access>& log, int role);

} // namespace sorvex::bench
