// access_replay LOG IMAGE SCRATCH_DIRECTORY: does again, in order, every read, write and sync that
// a recorded run made on its recorded files, with the same lengths, offsets and flags (O_DIRECT,
// O_SYNC, O_DSYNC as the descriptor had them at each call), and nothing else: the plain I/O that
// the run's time is held against. The disk image's accesses go to IMAGE; a file the run wrote (a
// backup it made) is made anew in SCRATCH_DIRECTORY; a file it only read (the backup a restore
// reads) is read where it was. Writes carry a fixed pattern, reads go nowhere.
#include "bench/disk_access_log.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>

namespace {

using sorvex::bench::Access;
using sorvex::bench::AccessKind;

constexpr std::size_t Alignment = 4096;

struct Target {
    std::string Path;
    bool Writable = false;
};

// One descriptor per file and kind of write-through, since O_SYNC and O_DSYNC are fixed at open;
// O_DIRECT is set and cleared on it as the run's calls had it.
class Descriptors {
  public:
    ~Descriptors() {
        for (const auto& [key, descriptor] : open_) {
            close(descriptor);
        }
    }

    int For(const Target& target, int flags) {
        const int writeThrough = flags & (O_SYNC | O_DSYNC);
        const auto key = std::make_pair(target.Path, writeThrough);
        auto found = open_.find(key);
        if (found == open_.end()) {
            const int descriptor = open(
                target.Path.c_str(),
                (target.Writable ? O_RDWR | O_CREAT : O_RDONLY) | writeThrough | O_CLOEXEC, 0600);
            if (descriptor < 0) {
                return -1;
            }
            found = open_.emplace(key, descriptor).first;
        }
        const int descriptor = found->second;
        const int current = fcntl(descriptor, F_GETFL);
        if (current >= 0 && (current & O_DIRECT) != (flags & O_DIRECT)) {
            // A file system without O_DIRECT (tmpfs) refuses it, as it did the run.
            fcntl(descriptor, F_SETFL, (current & ~O_DIRECT) | (flags & O_DIRECT));
        }
        return descriptor;
    }

  private:
    std::map<std::pair<std::string, int>, int> open_;
};

// What writes carry, and where reads go; aligned for O_DIRECT, each as long as the longest call.
struct Buffers {
    const char* Pattern = nullptr;
    char* ReadInto = nullptr;
};

bool Moved(bool write, int descriptor, const Buffers& buffers, std::int64_t offset,
           std::int64_t length) {
    for (std::int64_t done = 0; done < length;) {
        const auto count = static_cast<std::size_t>(length - done);
        const ssize_t moved =
            write ? pwrite(descriptor, buffers.Pattern + done, count, offset + done)
                  : pread(descriptor, buffers.ReadInto + done, count, offset + done);
        if (moved < 0 && errno == EINTR) {
            continue;
        }
        if (moved <= 0) {
            return false;
        }
        done += moved;
    }
    return true;
}

bool Replayed(const Access& access, int descriptor, const Buffers& buffers) {
    switch (access.Kind) {
    case AccessKind::Read:
    case AccessKind::Write:
        return Moved(access.Kind == AccessKind::Write, descriptor, buffers, access.Offset,
                     access.Length);
    case AccessKind::Fsync:
        return fsync(descriptor) == 0;
    case AccessKind::Fdatasync:
        return fdatasync(descriptor) == 0;
    case AccessKind::SyncFileRange:
        return sync_file_range(descriptor, access.Offset, access.Length,
                               static_cast<unsigned>(access.Flags)) == 0;
    case AccessKind::Syncfs:
        return syncfs(descriptor) == 0;
    case AccessKind::SyncAll:
        sync();
        return true;
    case AccessKind::Mapped:
    case AccessKind::Streamed:
        break;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: access_replay LOG IMAGE SCRATCH_DIRECTORY\n", stderr);
        return 1;
    }
    const auto log = sorvex::bench::ReadAccessLog(argv[1]);
    if (!log) {
        std::fprintf(stderr, "access_replay: %s is no access log\n", argv[1]);
        return 1;
    }
    std::set<std::pair<std::uint64_t, std::uint64_t>> written;
    std::int64_t largest = 0;
    for (const Access& access : *log) {
        if (access.Kind == AccessKind::Mapped || access.Kind == AccessKind::Streamed) {
            std::fprintf(stderr, "access_replay: %s was mapped or streamed; its I/O is unknown\n",
                         access.Path.c_str());
            return 1;
        }
        if (access.Kind == AccessKind::Write) {
            written.emplace(access.Device, access.Inode);
        }
        if (access.Kind == AccessKind::Read || access.Kind == AccessKind::Write) {
            largest = std::max(largest, access.Length);
        }
    }
    const std::size_t size =
        (static_cast<std::size_t>(largest) + Alignment) / Alignment * Alignment;
    auto* const pattern = static_cast<char*>(std::aligned_alloc(Alignment, size));
    auto* const readInto = static_cast<char*>(std::aligned_alloc(Alignment, size));
    if (pattern == nullptr || readInto == nullptr) {
        std::fputs("access_replay: out of memory\n", stderr);
        return 1;
    }
    for (std::size_t i = 0; i < size; ++i) {
        pattern[i] = static_cast<char>(i * 131 + 7);
    }
    const Buffers buffers{pattern, readInto};
    Descriptors descriptors;
    bool replayed = true;
    for (const Access& access : *log) {
        Target target;
        if (access.Kind == AccessKind::SyncAll) {
            replayed = Replayed(access, -1, buffers);
        } else {
            if (access.Role == sorvex::bench::DiskImageRole) {
                target = {argv[2], true};
            } else if (written.contains({access.Device, access.Inode})) {
                target = {std::string(argv[3]) + "/file-" + std::to_string(access.Device) + "-" +
                              std::to_string(access.Inode),
                          true};
            } else {
                target = {access.Path, false};
            }
            // A sync_file_range's flags are its own, not the descriptor's.
            const int descriptor = descriptors.For(
                target, access.Kind == AccessKind::SyncFileRange ? 0 : access.Flags);
            replayed = descriptor >= 0 && Replayed(access, descriptor, buffers);
        }
        if (!replayed) {
            std::fprintf(stderr, "access_replay: %c on %s at %lld failed: %s\n",
                         static_cast<char>(access.Kind), target.Path.c_str(),
                         static_cast<long long>(access.Offset), std::strerror(errno));
            break;
        }
    }
    std::free(pattern);
    std::free(readInto);
    return replayed ? 0 : 1;
}
