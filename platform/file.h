// Files and raw drives as the installer opens them: shared or exclusive, and write-through
// without system caching for everything it writes. No operating-system type appears here, so the
// transfers above this layer build unchanged on every platform.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace sorvex::platform {

// Why an open, read, write or flush failed, sorted into what the callers act on and what the user
// can do about it: detection ends its scan at NotFound and passes every other failure over.
// NotADisk: the path names something that is neither a file nor a drive (a pipe, a directory, a
// character device), which a shared read refuses rather than wait on or read from.
// NotAuthorized: a drive that udisks2 opens for a user, and polkit did not allow it (the user
// refused or dismissed the password question, or may not be asked).
enum class OpenError { None, NotFound, Busy, Denied, NotAuthorized, NoSpace, NotADisk, Other };

// Which disk or file a handle is on, as the system tells it: a block device by its device number,
// a file by its file system and file number (Windows: the disk number, or the volume and file
// index). Two handles with equal identities are on the same disk or file.
struct FileIdentity {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Whether an exclusive write opens an existing file (a drive) or replaces whatever the path holds.
enum class Creation { OpenExisting, CreateAlways };

// The owner of one open file or drive; closing happens when the owner goes away.
class File {
  public:
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    ~File();

    bool IsOpen() const { return handle_ != InvalidHandle; }

    // Reads into the whole span at a byte position; returns the bytes read, fewer only where the
    // file ends, or -1 when the read fails.
    std::int64_t ReadAt(std::int64_t position, std::span<std::uint8_t> into);

    // As ReadAt, but from the disk itself where the handle bypasses the system's cache (the held
    // player): a read-back that proves what a write left there, not what the cache remembers.
    // The buffer must come from AlignedBuffer, in whole sectors.
    std::int64_t ReadFromDiskAt(std::int64_t position, std::span<std::uint8_t> into);

    // Writes the whole span at a byte position; true once every byte has been handed over. On a
    // drive the disk may still hold them in its own cache, in any order, until Flush.
    bool WriteAt(std::int64_t position, std::span<const std::uint8_t> from);

    // True once everything written through this handle has reached the disk, the disk's own cache
    // included: the only point at which a write is known to be durable.
    bool Flush();

    // The length in bytes (of the medium, for a drive), or -1.
    std::int64_t Length();

    // The disk or file this handle is on, or nothing when the system will not tell.
    std::optional<FileIdentity> Identity();

    // Why the last ReadAt, WriteAt or Flush that failed did so.
    OpenError LastError() const { return lastError_; }

    // The system's handle (a descriptor on POSIX), for the platform layer's own drive controls
    // on a held drive; nothing above the platform layer uses it.
    std::intptr_t NativeHandle() const { return handle_; }

  private:
    static constexpr std::intptr_t InvalidHandle = -1;
    explicit File(std::intptr_t handle) : handle_(handle) {}
    void Close();
    // Records the system's reason for a failure; returns false for the caller to pass on.
    bool Failed();

    std::intptr_t handle_ = InvalidHandle;
    OpenError lastError_ = OpenError::None;

    friend struct Opener;
};

struct OpenResult {
    File file;
    OpenError error = OpenError::Other;
};

// Reading while other openers may read and write the same file or drive (detection, lengths).
// Never waits for a writer to appear, as opening a pipe would.
OpenResult OpenForSharedRead(const std::string& path);

// A file that comes from outside the installer (a backup), shared, for reading only: opened only
// when it is a regular file, and without waiting for anything (POSIX: O_NONBLOCK and O_NOCTTY,
// then fstat; Windows: its attributes, then GetFileType), so that a FIFO, a device, a socket or a
// folder is never read from or waited on: NotADisk for those.
OpenResult OpenOutsideFile(const std::string& path);

// Reading with no other exclusive opener allowed while the handle lives.
OpenResult OpenForExclusiveRead(const std::string& path);

// Exclusive writing that bypasses the system's cache; what is written is durable only after Flush.
// Buffers handed to WriteAt should come from AlignedBuffer.
OpenResult OpenForExclusiveWrite(const std::string& path, Creation creation);

// The player held for an install: one handle that reads and writes an existing drive, which no
// other program may open exclusively, mount or lock while it lives (POSIX: O_EXCL and an flock on
// the whole disk, which also keeps udev from probing it half written; Windows: share mode 0).
// Writes bypass the system's cache and are durable after Flush, as in OpenForExclusiveWrite; reads
// bypass the cache too, so what they return is what the disk holds. Buffers should come from
// AlignedBuffer, in whole sectors.
OpenResult OpenForExclusiveUpdate(const std::string& path);

} // namespace sorvex::platform
