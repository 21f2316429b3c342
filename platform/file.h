// Files and raw drives as the installer opens them: shared or exclusive, and write-through
// without system caching for everything it writes. No operating-system type appears here, so the
// transfers above this layer build unchanged on every platform.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace sorvex::platform {

// Why an open failed, sorted into what the callers act on: detection ends its scan at NotFound and
// passes every other failure over. NotADisk: the path names something that is neither a file nor a
// drive (a pipe, a directory, a character device), which a shared read refuses rather than wait
// on or read from.
enum class OpenError { None, NotFound, Busy, Denied, NotADisk, Other };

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

    // Writes the whole span at a byte position; true once every byte has been handed over (and,
    // on a drive opened for writing, has reached the disk).
    bool WriteAt(std::int64_t position, std::span<const std::uint8_t> from);

    // True once everything written through this handle has reached the disk. A work file is only
    // known to be on disk after this; a drive's writes are already there when they return.
    bool Flush();

    // The length in bytes (of the medium, for a drive), or -1.
    std::int64_t Length();

  private:
    static constexpr std::intptr_t InvalidHandle = -1;
    explicit File(std::intptr_t handle) : handle_(handle) {}
    void Close();

    std::intptr_t handle_ = InvalidHandle;

    friend struct Opener;
};

struct OpenResult {
    File file;
    OpenError error = OpenError::Other;
};

// Reading while other openers may read and write the same file or drive (detection, lengths).
// Never waits for a writer to appear, as opening a pipe would.
OpenResult OpenForSharedRead(const std::string& path);

// Reading with no other exclusive opener allowed while the handle lives.
OpenResult OpenForExclusiveRead(const std::string& path);

// Exclusive writing that bypasses the system's cache. On a drive (OpenExisting) each write has
// reached the disk when it returns; a created work file may rely on one Flush at its end instead,
// where the system makes a write-through per block costly. Buffers handed to WriteAt should come
// from AlignedBuffer.
OpenResult OpenForExclusiveWrite(const std::string& path, Creation creation);

} // namespace sorvex::platform
