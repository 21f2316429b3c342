/*
 * Reduces a log to what happened to one role's files. FileIoOf picks the accesses and Add both
 * counts each one and appends it to Sequence, so the sums and the sequence tell of the same
 * accesses.
 */
#include "bench/file_io.h"

#include <fcntl.h>

namespace sorvex::bench {

void FileIo::Add(const FileAccess& access) {
    switch (access.Kind) {
    case AccessKind::Read:
        ++Reads;
        BytesRead += access.Length;
        break;
    case AccessKind::Write:
        ++Writes;
        BytesWritten += access.Length;
        if (access.WriteThrough) {
            // Such a write counts in Writes and in Syncs alike, since no separate sync call
            // follows from it in the log.
            ++WriteThroughWrites;
            ++Syncs;
        }
        break;
    case AccessKind::Fsync:
    case AccessKind::Fdatasync:
    case AccessKind::SyncFileRange:
    case AccessKind::Syncfs:
    case AccessKind::SyncAll:
        ++Syncs;
        break;
    case AccessKind::Mapped:
    case AccessKind::Streamed:
        Unseen = true;
        // Leaves before the append: in Sequence this entry would be worded as a sync by
        // AccessSequenceText.
        return;
    }
    Sequence.push_back(access);
}

FileIo FileIoOf(const std::vector<Access>& log, int role) {
    FileIo io;
    for (const Access& access : log) {
        if (access.Role == role || access.Kind == AccessKind::SyncAll) {
            // O_SYNC carries O_DSYNC's bit on Linux.
            io.Add({.Kind = access.Kind,
                    .Offset = access.Offset,
                    .Length = access.Length,
                    .WriteThrough =
                        access.Kind == AccessKind::Write && (access.Flags & O_DSYNC) != 0});
        }
    }
    return io;
}

} // namespace sorvex::bench
