// Loaded with LD_PRELOAD into the installer (and what it starts), this stands in front of the C
// library's calls that move a file's bytes or make them durable, and logs each successful one on
// a recorded file. It keeps no table of descriptors: each call asks the system which file its
// descriptor is on (/proc/self/fd, fstat) and what its flags are now, so duplicated, inherited
// and reused descriptors, files renamed while open and O_DIRECT turned off and on between calls
// are all seen as they are. Calls that the C library makes internally (a stdio stream's reads)
// pass by unseen; opening a recorded file as a stream, or mapping it, is logged so that the log is
// known to be incomplete.
#include "bench/disk_access_log.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace {

using sorvex::bench::AccessKind;

// Finds the definition that follows this library's own in the loader's search order. Callers pass
// the decltype of the header's declaration, so the pointer gets the exact type of the function
// that is being stood in front of.
template <typename Function> Function* Next(const char* name) {
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

// The entries of RecordedFilesVariable.
const std::vector<std::string>& RecordedPaths() {
    // Read once per process, at the first call that needs it, so a later change of the variable
    // has no effect. An unset variable gives an empty list, and then nothing is recorded.
    static const std::vector<std::string> paths = [] {
        std::vector<std::string> found;
        const char* list = std::getenv(sorvex::bench::RecordedFilesVariable);
        std::string_view rest = list != nullptr ? list : "";
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            found.emplace_back(rest.substr(0, colon));
            // With "/a/disk.img:/b" the first pass takes /a/disk.img as role 0 and leaves /b; that
            // has no colon, so substr(0, npos) takes all of it as role 1 and the loop ends.
            rest = colon == std::string_view::npos ? "" : rest.substr(colon + 1);
        }
        return found;
    }();
    return paths;
}

// What RecordedFile found. The default value means that the file is not recorded, so callers test
// Role >= 0 before they log.
struct Recorded {
    int Role = -1;
    std::string Path;
};

// The role of the file the descriptor is on, -1 when it is not recorded.
Recorded RecordedFile(int descriptor) {
    if (descriptor < 0 || RecordedPaths().empty()) {
        return {};
    }
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    char target[4096];
    // readlink adds no terminating zero, so the string is built from the returned length. A pipe
    // or socket gives a name such as pipe:[123], which is no absolute path and matches no entry
    // that is one.
    const ssize_t length = readlink(link, target, sizeof target - 1);
    if (length <= 0) {
        return {};
    }
    std::string path(target, static_cast<std::size_t>(length));
    constexpr std::string_view deleted = " (deleted)";
    // Linux adds this suffix to the link's text once an open file has been unlinked. It is cut off
    // for the comparison alone; the path that goes into the log keeps it.
    const std::string_view named =
        path.ends_with(deleted) ? std::string_view(path).substr(0, path.size() - deleted.size())
                                : std::string_view(path);
    const std::vector<std::string>& recorded = RecordedPaths();
    for (std::size_t role = 0; role < recorded.size(); ++role) {
        const std::string& entry = recorded[role];
        // A folder matches only at a path boundary: /x/back takes /x/back/a.bin but not
        // /x/backup.bin. A name that starts with the entry without being equal to it is longer, so
        // the index is in range. The first match gives the role, so where entries nest, the
        // earlier one in the list wins.
        if (named == entry || (named.starts_with(entry) && named[entry.size()] == '/')) {
            return {static_cast<int>(role), std::move(path)};
        }
    }
    return {};
}

void Log(AccessKind kind, const Recorded& file, int descriptor, int flags, long long offset,
         long long length) {
    // Opened once per process, at the first access to log. O_APPEND puts each write at the file's
    // present end, so several processes can add to one log, and O_CLOEXEC keeps the descriptor out
    // of programs started by exec.
    static const int log = [] {
        const char* path = std::getenv(sorvex::bench::AccessLogVariable);
        return path != nullptr ? open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600) : -1;
    }();
    if (log < 0) {
        return;
    }
    // Zeroed first, since sync has no descriptor: its line then carries device 0 and inode 0.
    struct stat status {};
    if (descriptor >= 0) {
        fstat(descriptor, &status);
    }
    // A path from RecordedFile has at most 4095 bytes and the fields before it take at most 107
    // characters, so with the newline and the terminating zero a line needs no more than 4204 of
    // these 4224 bytes.
    char line[4096 + 128];
    const int size =
        std::snprintf(line, sizeof line, sorvex::bench::AccessLineFormat, static_cast<char>(kind),
                      file.Role, static_cast<unsigned long long>(status.st_dev),
                      static_cast<unsigned long long>(status.st_ino), static_cast<unsigned>(flags),
                      offset, length, file.Path.empty() ? "-" : file.Path.c_str());
    // A cut line would lack its newline and run into the next one, so it is not written.
    if (size > 0 && static_cast<std::size_t>(size) < sizeof line) {
        // The write defined below would come back here: if the log lay in a recorded folder,
        // logging a line would log another without end.
        static auto* const next = Next<decltype(::write)>("write");
        next(log, line, static_cast<std::size_t>(size));
    }
}

int StatusFlags(int descriptor) {
    static auto* const next = Next<decltype(::fcntl)>("fcntl");
    return next(descriptor, F_GETFL);
}

// Logs a call that moved bytes, when its descriptor is on a recorded file; start() tells where
// the bytes began, asked only then, after the call.
template <typename Start>
ssize_t Moved(AccessKind kind, int descriptor, ssize_t result, Start start) {
    // Failures and results of 0, such as a read at the end of the file, moved nothing and are not
    // logged. A short transfer is logged with the bytes that it moved, not those asked for.
    if (result > 0) {
        // The lookups and the log's own write can change errno, and the caller must find it as the
        // real call left it.
        const int saved = errno;
        if (const Recorded file = RecordedFile(descriptor); file.Role >= 0) {
            Log(kind, file, descriptor, StatusFlags(descriptor), start(), result);
        }
        errno = saved;
    }
    return result;
}

// For calls that are given their offset and leave the descriptor's position alone, so the start
// needs no asking.
ssize_t MovedAt(AccessKind kind, int descriptor, ssize_t result, long long offset) {
    return Moved(kind, descriptor, result, [offset] { return offset; });
}

// The bytes moved at the descriptor's own position, which the call has advanced past them.
ssize_t MovedAtPosition(AccessKind kind, int descriptor, ssize_t result) {
    return Moved(kind, descriptor, result,
                 [&] { return static_cast<long long>(lseek(descriptor, 0, SEEK_CUR)) - result; });
}

// The bytes moved at *offset, which the call has advanced past them, or at the position.
ssize_t MovedAtPointer(AccessKind kind, int descriptor, ssize_t result, const off64_t* offset) {
    // The pointer must be read after the call: if 8192 bytes moved and *offset is now 40960, they
    // began at 32768.
    return offset != nullptr ? MovedAt(kind, descriptor, result, *offset - result)
                             : MovedAtPosition(kind, descriptor, result);
}

// Logs a sync that succeeded, with offset and length 0 since it has no range; a failed one is
// passed back unlogged.
int Synced(AccessKind kind, int descriptor, int result) {
    if (result == 0) {
        const int saved = errno;
        if (const Recorded file = RecordedFile(descriptor); file.Role >= 0) {
            Log(kind, file, descriptor, StatusFlags(descriptor), 0, 0);
        }
        errno = saved;
    }
    return result;
}

// Callers come here once the mapping or stream exists, so there is no result to test. A single
// such line makes access_replay refuse the whole log.
void Unseen(AccessKind kind, int descriptor) {
    const int saved = errno;
    if (const Recorded file = RecordedFile(descriptor); file.Role >= 0) {
        Log(kind, file, descriptor, StatusFlags(descriptor), 0, 0);
    }
    errno = saved;
}

} // namespace

// Each of the C library's functions looks up the next definition of its name (the C library's own)
// once and passes the call on.
extern "C" {

// The real read runs first, as an argument, so the position asked for in MovedAtPosition is the
// one it left behind.
ssize_t read(int descriptor, void* into, size_t count) {
    static auto* const next = Next<decltype(::read)>("read");
    return MovedAtPosition(AccessKind::Read, descriptor, next(descriptor, into, count));
}

// Programs built with _FORTIFY_SOURCE can call glibc's checking variants in place of the plain
// functions. Without these wrappers such reads would miss the log.
ssize_t __read_chk(int descriptor, void* into, size_t count, size_t) {
    return read(descriptor, into, count);
}

ssize_t write(int descriptor, const void* from, size_t count) {
    static auto* const next = Next<decltype(::write)>("write");
    return MovedAtPosition(AccessKind::Write, descriptor, next(descriptor, from, count));
}

ssize_t pread(int descriptor, void* into, size_t count, off_t offset) {
    static auto* const next = Next<decltype(::pread)>("pread");
    return MovedAt(AccessKind::Read, descriptor, next(descriptor, into, count, offset), offset);
}

// Forwarding to pread gives one line per call. It keeps the offset whole only where off_t is as
// wide as off64_t, as on 64-bit Linux; the other 64-bit variants below rest on the same.
ssize_t pread64(int descriptor, void* into, size_t count, off64_t offset) {
    return pread(descriptor, into, count, offset);
}

ssize_t __pread_chk(int descriptor, void* into, size_t count, off_t offset, size_t) {
    return pread(descriptor, into, count, offset);
}

ssize_t __pread64_chk(int descriptor, void* into, size_t count, off64_t offset, size_t) {
    return pread(descriptor, into, count, offset);
}

ssize_t pwrite(int descriptor, const void* from, size_t count, off_t offset) {
    static auto* const next = Next<decltype(::pwrite)>("pwrite");
    return MovedAt(AccessKind::Write, descriptor, next(descriptor, from, count, offset), offset);
}

ssize_t pwrite64(int descriptor, const void* from, size_t count, off64_t offset) {
    return pwrite(descriptor, from, count, offset);
}

// The buffers may be scattered in memory, but the bytes are one stretch of the file, so the total
// result makes a single access.
ssize_t readv(int descriptor, const iovec* vectors, int count) {
    static auto* const next = Next<decltype(::readv)>("readv");
    return MovedAtPosition(AccessKind::Read, descriptor, next(descriptor, vectors, count));
}

ssize_t writev(int descriptor, const iovec* vectors, int count) {
    static auto* const next = Next<decltype(::writev)>("writev");
    return MovedAtPosition(AccessKind::Write, descriptor, next(descriptor, vectors, count));
}

ssize_t preadv(int descriptor, const iovec* vectors, int count, off_t offset) {
    static auto* const next = Next<decltype(::preadv)>("preadv");
    return MovedAt(AccessKind::Read, descriptor, next(descriptor, vectors, count, offset), offset);
}

ssize_t preadv64(int descriptor, const iovec* vectors, int count, off64_t offset) {
    return preadv(descriptor, vectors, count, offset);
}

ssize_t pwritev(int descriptor, const iovec* vectors, int count, off_t offset) {
    static auto* const next = Next<decltype(::pwritev)>("pwritev");
    return MovedAt(AccessKind::Write, descriptor, next(descriptor, vectors, count, offset), offset);
}

ssize_t pwritev64(int descriptor, const iovec* vectors, int count, off64_t offset) {
    return pwritev(descriptor, vectors, count, offset);
}

// An offset of -1 moves the bytes at the descriptor's position, as readv and writev do.
ssize_t preadv2(int descriptor, const iovec* vectors, int count, off_t offset, int flags) {
    static auto* const next = Next<decltype(::preadv2)>("preadv2");
    // The call is made before the offset is looked at, because with -1 the start can be worked out
    // only from the position that it leaves.
    const ssize_t result = next(descriptor, vectors, count, offset, flags);
    return offset == -1 ? MovedAtPosition(AccessKind::Read, descriptor, result)
                        : MovedAt(AccessKind::Read, descriptor, result, offset);
}

ssize_t preadv64v2(int descriptor, const iovec* vectors, int count, off64_t offset, int flags) {
    return preadv2(descriptor, vectors, count, offset, flags);
}

ssize_t pwritev2(int descriptor, const iovec* vectors, int count, off_t offset, int flags) {
    static auto* const next = Next<decltype(::pwritev2)>("pwritev2");
    const ssize_t result = next(descriptor, vectors, count, offset, flags);
    return offset == -1 ? MovedAtPosition(AccessKind::Write, descriptor, result)
                        : MovedAt(AccessKind::Write, descriptor, result, offset);
}

ssize_t pwritev64v2(int descriptor, const iovec* vectors, int count, off64_t offset, int flags) {
    return pwritev2(descriptor, vectors, count, offset, flags);
}

// One call makes two accesses, the read first, and each is logged only if its own descriptor is on
// a recorded file. Each side has its own offset pointer, and a null one means that side's
// position. Both helpers hand back the same result, so the first return value can be dropped.
ssize_t copy_file_range(int in, off64_t* inOffset, int out, off64_t* outOffset, size_t length,
                        unsigned flags) {
    static auto* const next = Next<decltype(::copy_file_range)>("copy_file_range");
    const ssize_t result = next(in, inOffset, out, outOffset, length, flags);
    MovedAtPointer(AccessKind::Read, in, result, inOffset);
    return MovedAtPointer(AccessKind::Write, out, result, outOffset);
}

// The output comes first in the arguments and is written at its own position; only the input can
// have an offset. noexcept repeats the library's declaration, as C++ asks of a redeclaration, here
// and on the functions below that carry it.
ssize_t sendfile(int out, int in, off_t* offset, size_t count) noexcept {
    static auto* const next = Next<decltype(::sendfile)>("sendfile");
    const ssize_t result = next(out, in, offset, count);
    MovedAtPointer(AccessKind::Read, in, result, offset);
    return MovedAtPosition(AccessKind::Write, out, result);
}

ssize_t sendfile64(int out, int in, off64_t* offset, size_t count) noexcept {
    return sendfile(out, in, offset, count);
}

int fsync(int descriptor) {
    static auto* const next = Next<decltype(::fsync)>("fsync");
    return Synced(AccessKind::Fsync, descriptor, next(descriptor));
}

int fdatasync(int descriptor) {
    static auto* const next = Next<decltype(::fdatasync)>("fdatasync");
    return Synced(AccessKind::Fdatasync, descriptor, next(descriptor));
}

// Does its own logging instead of going through Synced, because the line must hold the call's
// range and its own flags, which access_replay passes back to sync_file_range.
int sync_file_range(int descriptor, off64_t offset, off64_t length, unsigned flags) {
    static auto* const next = Next<decltype(::sync_file_range)>("sync_file_range");
    const int result = next(descriptor, offset, length, flags);
    if (result == 0) {
        const int saved = errno;
        if (const Recorded file = RecordedFile(descriptor); file.Role >= 0) {
            Log(AccessKind::SyncFileRange, file, descriptor, static_cast<int>(flags), offset,
                length);
        }
        errno = saved;
    }
    return result;
}

int syncfs(int descriptor) noexcept {
    static auto* const next = Next<decltype(::syncfs)>("syncfs");
    return Synced(AccessKind::Syncfs, descriptor, next(descriptor));
}

// Has neither a result nor a descriptor to look up, so it is logged with role -1 whenever there is
// any file to record; FileIoOf then counts it for the role it is asked about.
void sync() noexcept {
    static auto* const next = Next<decltype(::sync)>("sync");
    next();
    if (!RecordedPaths().empty()) {
        const int saved = errno;
        Log(AccessKind::SyncAll, {}, -1, 0, 0, 0);
        errno = saved;
    }
}

void* mmap(void* address, size_t length, int protection, int flags, int descriptor,
           off_t offset) noexcept {
    static auto* const next = Next<decltype(::mmap)>("mmap");
    void* const mapped = next(address, length, protection, flags, descriptor, offset);
    // An anonymous mapping has no file behind it, whatever descriptor was passed, and a failed one
    // moves nothing.
    if (mapped != MAP_FAILED && (flags & MAP_ANONYMOUS) == 0) {
        Unseen(AccessKind::Mapped, descriptor);
    }
    return mapped;
}

void* mmap64(void* address, size_t length, int protection, int flags, int descriptor,
             off64_t offset) noexcept {
    return mmap(address, length, protection, flags, descriptor, offset);
}

// The descriptor exists only once the stream is open, so the file is looked up from the stream
// afterwards and not from the path.
FILE* fopen(const char* path, const char* mode) {
    static auto* const next = Next<decltype(::fopen)>("fopen");
    FILE* const stream = next(path, mode);
    if (stream != nullptr) {
        Unseen(AccessKind::Streamed, fileno(stream));
    }
    return stream;
}

FILE* fopen64(const char* path, const char* mode) {
    return fopen(path, mode);
}

FILE* fdopen(int descriptor, const char* mode) noexcept {
    static auto* const next = Next<decltype(::fdopen)>("fdopen");
    FILE* const stream = next(descriptor, mode);
    if (stream != nullptr) {
        Unseen(AccessKind::Streamed, descriptor);
    }
    return stream;
}

// Asks the reopened stream for its descriptor, so the line names the file that it is on now. That
// also holds for a null path, which changes the mode alone.
FILE* freopen(const char* path, const char* mode, FILE* stream) {
    static auto* const next = Next<decltype(::freopen)>("freopen");
    FILE* const reopened = next(path, mode, stream);
    if (reopened != nullptr) {
        Unseen(AccessKind::Streamed, fileno(reopened));
    }
    return reopened;
}

FILE* freopen64(const char* path, const char* mode, FILE* stream) {
    return freopen(path, mode, stream);
}

} // extern "C"
