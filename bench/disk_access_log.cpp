/*
 * Turns the recorder's text back into Access values in line order, and takes a log whole or not at
 * all: one malformed line gives nullopt, while an empty file gives an empty list.
 */
#include "bench/disk_access_log.h"

#include <cstdio>
#include <fstream>

namespace sorvex::bench {

namespace {

// A cast to AccessKind would accept any character, so it is checked against the named kinds first.
// A kind added to the enum must be added here too, or logs that hold it are refused.
bool IsKind(char c) {
    for (const AccessKind kind :
         {AccessKind::Read, AccessKind::Write, AccessKind::Fsync, AccessKind::Fdatasync,
          AccessKind::SyncFileRange, AccessKind::Syncfs, AccessKind::SyncAll, AccessKind::Mapped,
          AccessKind::Streamed}) {
        if (c == static_cast<char>(kind)) {
            return true;
        }
    }
    return false;
}

} // namespace

std::optional<std::vector<Access>> ReadAccessLog(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        return std::nullopt;
    }
    std::vector<Access> accesses;
    std::string line;
    while (std::getline(in, line)) {
        Access access;
        char kind = 0;
        unsigned long long device = 0;
        unsigned long long inode = 0;
        unsigned flags = 0;
        long long offset = 0;
        long long length = 0;
        int pathStart = 0;
        // %n is not among the 7 counted conversions; it stores where the path starts, so that a
        // path with spaces stays whole. In "r 0 2049 12 8000 0 4096 /a b" that is 24.
        if (std::sscanf(line.c_str(), "%c %d %llu %llu %x %lld %lld %n", &kind, &access.Role,
                        &device, &inode, &flags, &offset, &length, &pathStart) != 7 ||
            !IsKind(kind) || pathStart == 0) {
            return std::nullopt;
        }
        access.Kind = static_cast<AccessKind>(kind);
        access.Device = device;
        access.Inode = inode;
        access.Flags = static_cast<int>(flags);
        access.Offset = offset;
        access.Length = length;
        access.Path = line.substr(static_cast<std::size_t>(pathStart));
        accesses.push_back(std::move(access));
    }
    return accesses;
}

} // namespace sorvex::bench
