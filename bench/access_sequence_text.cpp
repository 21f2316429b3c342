/*
 * Folds a file's accesses into lines of text. AccessSequenceText walks the sequence once, extends
 * a run from its first access for as long as Continues agrees, and has Line word it. Line gets
 * just the two ends, the count and the largest length, so Continues must admit nothing that these
 * cannot describe.
 */
#include "bench/access_sequence_text.h"

#include "bench/grouped_number.h"

#include <algorithm>
#include <cstdio>

namespace sorvex::bench {

namespace {

const char* SyncName(AccessKind kind) {
    switch (kind) {
    case AccessKind::Fsync:
        return "fsync";
    case AccessKind::Fdatasync:
        return "fdatasync";
    case AccessKind::SyncFileRange:
        return "sync_file_range";
    case AccessKind::Syncfs:
        return "syncfs";
    default:
        // This is SyncAll: reads and writes do not come here, and FileIo::Add keeps Mapped and
        // Streamed out of a sequence.
        return "sync";
    }
}

bool Moves(AccessKind kind) {
    return kind == AccessKind::Read || kind == AccessKind::Write;
}

// Whether the access goes on the stretch that the line tells so far.
bool Continues(const FileAccess& first, const FileAccess& last, const FileAccess& next) {
    if (next.Kind != first.Kind) {
        return false;
    }
    // After a read of 4096 bytes at 0, a read at 4096 goes on and one at 8192 starts a new line.
    // Syncs have no place to compare, so the same kind is enough.
    return !Moves(next.Kind) ||
           (next.WriteThrough == first.WriteThrough && next.Offset == last.Offset + last.Length);
}

std::string Line(const FileAccess& first, const FileAccess& last, int calls, std::int64_t largest) {
    if (!Moves(first.Kind)) {
        return std::string(SyncName(first.Kind)) + (calls > 1 ? " x" + Grouped(calls) : "");
    }
    // The run has no gaps, so its last end less its first offset is the sum of its lengths.
    const std::int64_t end = last.Offset + last.Length;
    const std::string calling =
        calls > 1 ? Grouped(calls) + " calls of up to " + Grouped(largest) + " bytes" : "1 call";
    char text[256];
    std::snprintf(text, sizeof text, "%-5s %12s to %12s: %12s bytes in %s%s",
                  first.Kind == AccessKind::Read ? "read" : "write", Grouped(first.Offset).c_str(),
                  Grouped(end).c_str(), Grouped(end - first.Offset).c_str(), calling.c_str(),
                  first.WriteThrough ? ", written through (O_SYNC/O_DSYNC)" : "");
    return text;
}

} // namespace

std::vector<std::string> AccessSequenceText(const std::vector<FileAccess>& sequence) {
    std::vector<std::string> lines;
    std::size_t first = 0;
    while (first < sequence.size()) {
        std::size_t last = first;
        std::int64_t largest = sequence[first].Length;
        while (last + 1 < sequence.size() &&
               Continues(sequence[first], sequence[last], sequence[last + 1])) {
            ++last;
            largest = std::max(largest, sequence[last].Length);
        }
        lines.push_back(
            Line(sequence[first], sequence[last], static_cast<int>(last - first + 1), largest));
        first = last + 1;
    }
    return lines;
}

} // namespace sorvex::bench
