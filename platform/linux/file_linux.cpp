// Files and drives on Linux. Exclusivity: O_EXCL keeps every other exclusive opener (and a
// mounted file system) off a block device; for a disk image, which O_EXCL does not cover, an
// advisory flock does the same among our own openers. Writes bypass the cache with O_DIRECT but
// are not synchronous: a drive's disk keeps them in its own cache until the caller's fdatasync at
// each point where their order matters, as a synchronous write per block cost a cache flush each
// (about a thousand of them per install on a player's small disk). A work file is made durable by
// one fdatasync at its end. File systems without O_DIRECT (tmpfs) get the same without it.
// A program that runs as the user has udisks2 open its block devices (disk_channel.h), with the
// same flags; the hold's lock is then taken on the descriptor udisks2 handed over.
#include "platform/file.h"
#include "platform/linux/adopted_file.h"
#include "platform/linux/disk_channel.h"
#include "platform/linux/udisks_open.h"
#include "platform/write_fault.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvex::platform {

namespace {

int Descriptor(std::intptr_t handle) {
    return static_cast<int>(handle);
}

OpenError ErrorOf(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENXIO: // a disk whose medium or device went away, as a player unplugged mid-install
    case ENODEV:
        return OpenError::NotFound;
    case EBUSY:
    case EWOULDBLOCK:
        return OpenError::Busy;
    case EACCES:
    case EPERM:
    case EROFS:
        return OpenError::Denied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return OpenError::NoSpace;
    default:
        return OpenError::Other;
    }
}

OpenResult Failed(int error) {
    return {File(), ErrorOf(error)};
}

// Locks an image file against our other exclusive openers; block devices are covered by O_EXCL,
// and are locked as well where the whole disk is held for an install.
OpenResult Exclusive(File file, int descriptor, bool lockBlockDevice = false) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0) {
        return Failed(errno);
    }
    const bool locked = S_ISREG(status.st_mode) || (lockBlockDevice && S_ISBLK(status.st_mode));
    if (locked && flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        return Failed(errno);
    }
    return {std::move(file), OpenError::None};
}

bool DropDirect(int descriptor) {
    const int flags = fcntl(descriptor, F_GETFL);
    return flags >= 0 && (flags & O_DIRECT) != 0 &&
           fcntl(descriptor, F_SETFL, flags & ~O_DIRECT) == 0;
}

int OpenUncached(const std::string& path, int flags) {
    int descriptor = open(path.c_str(), flags | O_DIRECT, 0600);
    if (descriptor < 0 && errno == EINVAL) {
        descriptor = open(path.c_str(), flags, 0600);
    }
    return descriptor;
}

} // namespace

bool File::Failed() {
    lastError_ = ErrorOf(errno);
    return false;
}

void File::Close() {
    if (IsOpen()) {
        close(Descriptor(handle_));
        handle_ = InvalidHandle;
    }
}

// Reads go through the system's cache even on a handle whose writes bypass it (the held player):
// the cache is kept in step with every write, ours included, so it returns what the disk holds,
// and a read of what is cached costs no trip to the disk.
std::int64_t File::ReadAt(std::int64_t position, std::span<std::uint8_t> into) {
    const int descriptor = Descriptor(handle_);
    const int flags = fcntl(descriptor, F_GETFL);
    const bool direct = flags >= 0 && (flags & O_DIRECT) != 0;
    if (direct) {
        fcntl(descriptor, F_SETFL, flags & ~O_DIRECT);
    }
    const std::int64_t done = ReadFromDiskAt(position, into);
    if (direct) {
        fcntl(descriptor, F_SETFL, flags);
    }
    return done;
}

std::int64_t File::ReadFromDiskAt(std::int64_t position, std::span<std::uint8_t> into) {
    const int descriptor = Descriptor(handle_);
    std::size_t done = 0;
    while (done < into.size()) {
        const ssize_t count = pread(descriptor, into.data() + done, into.size() - done,
                                    static_cast<off_t>(position) + static_cast<off_t>(done));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // As for writes: a file system that took O_DIRECT at open may still refuse a transfer.
        if (count < 0 && errno == EINVAL && DropDirect(descriptor)) {
            continue;
        }
        if (count < 0) {
            Failed();
            return -1;
        }
        if (count == 0) {
            break;
        }
        done += static_cast<std::size_t>(count);
    }
    return static_cast<std::int64_t>(done);
}

bool File::WriteAt(std::int64_t position, std::span<const std::uint8_t> from) {
    if (WriteFaultFires(position, from.size())) {
        lastError_ = OpenError::Other;
        return false;
    }
    const int descriptor = Descriptor(handle_);
    std::size_t done = 0;
    while (done < from.size()) {
        const ssize_t count = pwrite(descriptor, from.data() + done, from.size() - done,
                                     static_cast<off_t>(position) + static_cast<off_t>(done));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // A file system may take O_DIRECT at open and still refuse a transfer it cannot align
        // (a last piece shorter than its block); that write goes on through the cache, which the
        // caller's next flush empties.
        if (count < 0 && errno == EINVAL && DropDirect(descriptor)) {
            continue;
        }
        if (count < 0) {
            return Failed();
        }
        if (count == 0) {
            errno = ENOSPC;
            return Failed();
        }
        done += static_cast<std::size_t>(count);
    }
    if (WriteJournalInstalled()) {
        JournalWrite(Identity().value_or(FileIdentity{}), position, from);
    }
    return true;
}

bool File::Flush() {
    if (fdatasync(Descriptor(handle_)) != 0) {
        return Failed();
    }
    if (WriteJournalInstalled()) {
        JournalFlush(Identity().value_or(FileIdentity{}));
    }
    return true;
}

std::int64_t File::Length() {
    const off_t end = lseek(Descriptor(handle_), 0, SEEK_END);
    return end < 0 ? -1 : static_cast<std::int64_t>(end);
}

std::optional<FileIdentity> File::Identity() {
    struct stat status {};
    if (fstat(Descriptor(handle_), &status) != 0) {
        return std::nullopt;
    }
    if (S_ISBLK(status.st_mode)) {
        return FileIdentity{static_cast<std::uint64_t>(status.st_rdev), 0};
    }
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                        static_cast<std::uint64_t>(status.st_ino)};
}

namespace {

// Opened blocking, a FIFO would hold the caller until some writer came; O_NOCTTY keeps a terminal
// named in its place from becoming the program's own before fstat refuses it. Only a regular file,
// or where disks are asked for a block device, is kept.
OpenResult OpenWithoutWaiting(const std::string& path, bool disks) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        return Failed(errno);
    }
    File file = AdoptedFile(descriptor);
    struct stat status {};
    if (fstat(descriptor, &status) != 0) {
        return Failed(errno);
    }
    if (!S_ISREG(status.st_mode) && !(disks && S_ISBLK(status.st_mode))) {
        return {File(), OpenError::NotADisk};
    }
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags < 0 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return Failed(errno);
    }
    return {std::move(file), OpenError::None};
}

OpenError ErrorOf(UdisksAnswer answer) {
    switch (answer) {
    case UdisksAnswer::Done:
        return OpenError::None;
    case UdisksAnswer::Busy:
        return OpenError::Busy;
    case UdisksAnswer::NotAuthorized:
        return OpenError::NotAuthorized;
    case UdisksAnswer::Absent: // udisks2 does not know the device (yet, or any more)
        return OpenError::NotFound;
    case UdisksAnswer::Refused:
        break;
    }
    return OpenError::Other;
}

// A block device opened by udisks2 where this program reaches disks through it; nothing where the
// path is no block device or the program opens disks itself.
std::optional<OpenResult> OpenThroughUdisks(const std::string& path, UdisksAccess access) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || !S_ISBLK(status.st_mode) || !DisksThroughUdisks()) {
        return std::nullopt;
    }
    UdisksOpened opened = UdisksOpenDevice(BlockDeviceName(status.st_rdev), access);
    return OpenResult{std::move(opened.Device), ErrorOf(opened.Reply.Answer)};
}

} // namespace

OpenResult OpenForSharedRead(const std::string& path) {
    if (std::optional<OpenResult> opened = OpenThroughUdisks(path, UdisksAccess::Read)) {
        return std::move(*opened);
    }
    return OpenWithoutWaiting(path, true);
}

OpenResult OpenOutsideFile(const std::string& path) {
    return OpenWithoutWaiting(path, false);
}

OpenResult OpenForExclusiveRead(const std::string& path) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
    if (descriptor < 0) {
        return Failed(errno);
    }
    return Exclusive(AdoptedFile(descriptor), descriptor);
}

OpenResult OpenForExclusiveWrite(const std::string& path, Creation creation) {
    // O_EXCL together with O_CREAT would refuse an existing work file, so a created file relies on
    // the lock alone; it is emptied only once the lock is held.
    const int flags = creation == Creation::CreateAlways ? O_WRONLY | O_CREAT | O_CLOEXEC
                                                         : O_WRONLY | O_EXCL | O_CLOEXEC;
    const int descriptor = OpenUncached(path, flags);
    if (descriptor < 0) {
        return Failed(errno);
    }
    OpenResult result = Exclusive(AdoptedFile(descriptor), descriptor);
    if (result.error == OpenError::None && creation == Creation::CreateAlways &&
        ftruncate(descriptor, 0) != 0) {
        return Failed(errno);
    }
    return result;
}

OpenResult OpenForExclusiveUpdate(const std::string& path) {
    if (std::optional<OpenResult> opened = OpenThroughUdisks(path, UdisksAccess::ExclusiveUpdate)) {
        if (opened->error != OpenError::None) {
            return std::move(*opened);
        }
        const int held = Descriptor(opened->file.NativeHandle());
        return Exclusive(std::move(opened->file), held, true);
    }
    const int descriptor = OpenUncached(path, O_RDWR | O_EXCL | O_CLOEXEC);
    if (descriptor < 0) {
        return Failed(errno);
    }
    return Exclusive(AdoptedFile(descriptor), descriptor, true);
}

} // namespace sorvex::platform
