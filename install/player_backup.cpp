// The format is written and read in one place, little-endian, field by field; the hash covers
// every byte before it, so a damaged header counts as much as a damaged block. A file is read as
// it streams in, a piece at a time, and checked as it comes: it is never held whole, and one that
// is not a regular file, or larger than a backup can be, is not read at all.
#include "install/player_backup.h"

#include "disk/disk_map.h"
#include "disk/little_endian.h"
#include "platform/path_kind.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace sorvex {

namespace {

constexpr std::string_view Magic = "SORVEXBK";
constexpr std::uint32_t FormatVersion = 1;
// In file order: the magic at 0, version at 8, firmware flag at 12, disk length at 16, date at 24,
// sector 0 at 32 and the image entry right after it. BackupWriter and IdentityOf use these offsets
// as literals, so a change here has to be made in both.
constexpr std::size_t HeaderSize = 8 + 4 + 4 + 8 + 8 + SectorSize + ImageEntrySize;
// The hash is stored as the text that Hex gives, not as raw bytes, so this is its length in
// characters.
constexpr std::size_t HashSize = 32;
constexpr std::int64_t AreaLength = PlanEnd - FirmwareOffset;
// Rounded up, as the last block may be shorter than TransferBlockSize.
constexpr std::int64_t AreaBlocks = (AreaLength + TransferBlockSize - 1) / TransferBlockSize;
// Each block starts with one of these bytes. A zero block is that byte alone; a bytes block is
// followed by its content. No length is stored, so writer and reader must cut the area into the
// same blocks.
constexpr std::uint8_t ZeroBlock = 0;
constexpr std::uint8_t BytesBlock = 1;
// What a read of the file asks for at once: large enough that the reads cost nothing beside the
// hash, small enough to stop promptly when asked to and to cost little beside what a reader keeps.
constexpr std::size_t PieceSize = 256 * 1024;

constexpr std::int64_t WholeSectors(std::int64_t length) {
    return (length + SectorSize - 1) / SectorSize * SectorSize;
}

std::span<const std::uint8_t> ZeroBlockBytes() {
    // Built once and shared. A block compared with it or served from it can be at most
    // TransferBlockSize long.
    static const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(TransferBlockSize), 0);
    return zeros;
}

void PutLe64(std::span<std::uint8_t> bytes, std::size_t at, std::int64_t value) {
    PutLe32(bytes, at, static_cast<std::uint32_t>(value));
    // The shift is done on the unsigned value, so the upper half is the plain bit pattern for a
    // negative number too.
    PutLe32(bytes, at + 4, static_cast<std::uint32_t>(static_cast<std::uint64_t>(value) >> 32));
}

std::int64_t GetLe64(std::span<const std::uint8_t> bytes, std::size_t at) {
    // Both halves are widened before the shift, as shifting a 32-bit value by 32 is undefined.
    return static_cast<std::int64_t>(std::uint64_t{GetLe32(bytes, at)} |
                                     std::uint64_t{GetLe32(bytes, at + 4)} << 32);
}

// The header's fault, if any, named by the first thing that is wrong: `head` holds the file's
// first bytes, as many of HeaderSize as it has.
BackupProblem CheckHeader(std::span<const std::uint8_t> head, std::int64_t length) {
    // The size is tested first so that the comparison stays inside a very short file. A file that
    // ends within the magic is therefore not a backup, while one that ends after it is cut short.
    if (head.size() < Magic.size() || !std::equal(Magic.begin(), Magic.end(), head.begin())) {
        return BackupProblem::NotABackup;
    }
    if (length < static_cast<std::int64_t>(HeaderSize + HashSize)) {
        return BackupProblem::Truncated;
    }
    // The length test above has made sure that head is a full header, so the version can be read.
    if (GetLe32(head, 8) != FormatVersion) {
        return BackupProblem::UnknownVersion;
    }
    return BackupProblem::None;
}

BackupIdentity IdentityOf(std::span<const std::uint8_t> header) {
    BackupIdentity identity;
    // Any value other than 1 reads as false.
    identity.CarriedOurFirmware = GetLe32(header, 12) == 1;
    identity.DiskLength = GetLe64(header, 16);
    identity.Date = GetLe64(header, 24);
    std::copy_n(header.begin() + 32, SectorSize, identity.SectorZero.begin());
    identity.OwnSystem = ReadImageEntry(header, 32 + SectorSize);
    return identity;
}

// A backup file read front to back in pieces, every byte before its recorded hash hashed as it
// passes; the caller's progress is asked after each piece whether to go on.
class BackupStream {
  public:
    // For a file shorter than the hash, hashed_ is negative and nothing gets hashed; CheckHeader
    // then turns the file away. The progress function is kept by reference and has to outlive the
    // stream.
    BackupStream(platform::File& file, std::int64_t length, const BackupReadProgress& progress)
        : file_(file), length_(length), hashed_(length - static_cast<std::int64_t>(HashSize)),
          progress_(progress), piece_(PieceSize) {}

    // The next into.size() bytes; false when they cannot be had, with why in Problem().
    bool Take(std::span<std::uint8_t> into) {
        while (!into.empty()) {
            // A new piece is read only when the last is used up and more is still wanted, so one
            // request may span pieces: for 10 bytes with 4 left, 4 are copied, a piece is read,
            // then 6 follow. A failure can leave the front of into already filled.
            if (at_ == filled_ && !ReadPiece()) {
                return false;
            }
            const std::size_t count = std::min(into.size(), filled_ - at_);
            std::copy_n(piece_.begin() + static_cast<std::ptrdiff_t>(at_), count, into.begin());
            at_ += count;
            taken_ += static_cast<std::int64_t>(count);
            into = into.subspan(count);
        }
        return true;
    }

    // Bytes taken so far.
    std::int64_t Taken() const { return taken_; }
    // The bytes before the recorded hash.
    std::int64_t Hashed() const { return hashed_; }
    // Hashing happens as pieces are read, ahead of what Take has handed out, so this is the hash
    // of the whole content only after the last piece is in.
    std::string Hash() const { return hash_.Hex(); }
    BackupProblem Problem() const { return problem_; }

  private:
    bool ReadPiece() {
        // The length seen at opening is the limit: the last piece is cut to it, and bytes added to
        // the file since are not read.
        const std::int64_t count = std::min(static_cast<std::int64_t>(PieceSize), length_ - read_);
        if (count <= 0) {
            problem_ = BackupProblem::Truncated;
            return false;
        }
        const std::span<std::uint8_t> piece =
            std::span<std::uint8_t>(piece_).first(static_cast<std::size_t>(count));
        const std::int64_t done = file_.ReadAt(read_, piece);
        if (done < 0) {
            problem_ = BackupProblem::Unreadable;
            return false;
        }
        // It grew shorter while it was read.
        if (done < count) {
            problem_ = BackupProblem::Truncated;
            return false;
        }
        // The recorded hash is kept out of its own sum. With a length of 300,000, hashed_ is
        // 299,968: the first piece of 262,144 bytes is hashed whole, and of the second, 37,856
        // bytes, only the first 37,824.
        if (read_ < hashed_) {
            hash_.Add(piece.first(static_cast<std::size_t>(std::min(count, hashed_ - read_))));
        }
        read_ += count;
        at_ = 0;
        filled_ = static_cast<std::size_t>(count);
        // Asked after the last piece as well, so a file that was read to its end can still finish
        // as Stopped.
        if (progress_ && !progress_(read_, length_)) {
            problem_ = BackupProblem::Stopped;
            return false;
        }
        return true;
    }

    platform::File& file_;
    const std::int64_t length_;
    const std::int64_t hashed_;
    const BackupReadProgress& progress_;
    std::vector<std::uint8_t> piece_;
    // The bytes of piece_ from at_ up to filled_ are read but not yet taken. They are equal at the
    // start, which makes the first Take read a piece.
    std::size_t at_ = 0;
    std::size_t filled_ = 0;
    std::int64_t read_ = 0;
    std::int64_t taken_ = 0;
    ContentHash hash_;
    BackupProblem problem_ = BackupProblem::None;
};

BackupProblem ProblemOfKind(const platform::PathLook& look) {
    switch (look.Kind) {
    case platform::PathKind::File:
        return BackupProblem::None;
    case platform::PathKind::Missing:
        return BackupProblem::Missing;
    case platform::PathKind::DanglingLink:
        return BackupProblem::DanglingLink;
    case platform::PathKind::Folder:
        return BackupProblem::Folder;
    case platform::PathKind::Fifo:
        return BackupProblem::Fifo;
    case platform::PathKind::CharacterDevice:
    case platform::PathKind::BlockDevice:
        return BackupProblem::Device;
    case platform::PathKind::Socket:
        return BackupProblem::Socket;
    case platform::PathKind::Unknown:
        // An unknown kind is not opened on the chance that it is a file; it is reported as
        // unreadable.
        break;
    }
    return BackupProblem::Unreadable;
}

// The header, the blocks (each handed to take), the filler and the hash, in the order the file
// holds them; each fault is named by the first thing that is wrong.
BackupProblem ParseBackup(BackupStream& stream, std::int64_t length, BackupIdentity& identity,
                          const BackupBlockTake& take) {
    std::vector<std::uint8_t> header(HeaderSize);
    // Cut to the file's length, so that a short file reaches CheckHeader and is named for what it
    // is instead of failing in Take.
    const std::span<std::uint8_t> head = std::span(header).first(
        static_cast<std::size_t>(std::min(length, static_cast<std::int64_t>(HeaderSize))));
    if (!stream.Take(head)) {
        return stream.Problem();
    }
    if (const BackupProblem problem = CheckHeader(head, length); problem != BackupProblem::None) {
        return problem;
    }
    // One buffer serves every block, so the bytes handed to take hold only until it returns.
    std::vector<std::uint8_t> block(static_cast<std::size_t>(TransferBlockSize));
    const std::int64_t end = stream.Hashed();
    for (std::int64_t done = 0; done < AreaLength; done += TransferBlockSize) {
        const auto count = static_cast<std::size_t>(std::min(TransferBlockSize, AreaLength - done));
        std::uint8_t kind = 0;
        // A kind byte has to lie before the recorded hash; otherwise the hash's own text would be
        // read as blocks.
        if (stream.Taken() >= end) {
            return BackupProblem::Truncated;
        }
        if (!stream.Take(std::span(&kind, 1))) {
            return stream.Problem();
        }
        if (kind == ZeroBlock) {
            // A zero block has no bytes in the file, so its place there is given as -1. Blocks
            // reach take before the hash has been compared: what the caller gathers counts only
            // once None is returned.
            take({done, ZeroBlockBytes().first(count), -1});
            continue;
        }
        if (kind != BytesBlock) {
            return BackupProblem::HashMismatch;
        }
        const std::int64_t at = stream.Taken();
        // Measured against the end of the hashed bytes, not of the file, so a block cannot run
        // into the hash. This also keeps the filler computed below from being negative.
        if (end - at < static_cast<std::int64_t>(count)) {
            return BackupProblem::Truncated;
        }
        const std::span<std::uint8_t> bytes = std::span(block).first(count);
        if (!stream.Take(bytes)) {
            return stream.Problem();
        }
        take({done, bytes, at});
    }
    // Anything but the zero filler between the last block and the hash, or a hash of other
    // bytes, is damage.
    const std::int64_t filler = end - stream.Taken();
    // Finish rounds up to the next whole sector, so its filler is always shorter than one. The
    // limit also bounds the buffer made for the tail.
    if (filler >= SectorSize) {
        return BackupProblem::HashMismatch;
    }
    // Taking the filler and the hash together reads the file to its end, so by the comparison
    // below every byte before the hash has been added.
    std::vector<std::uint8_t> tail(static_cast<std::size_t>(filler) + HashSize);
    if (!stream.Take(tail)) {
        return stream.Problem();
    }
    const auto hashAt = tail.end() - static_cast<std::ptrdiff_t>(HashSize);
    if (!std::all_of(tail.begin(), hashAt, [](std::uint8_t b) { return b == 0; }) ||
        stream.Hash() != std::string(hashAt, tail.end())) {
        return BackupProblem::HashMismatch;
    }
    // Set last, so on any problem the caller's identity is left as it was.
    identity = IdentityOf(header);
    return BackupProblem::None;
}

} // namespace

BackupWriter::BackupWriter(const BackupIdentity& identity, Output output)
    : output_(std::move(output)) {
    std::vector<std::uint8_t> header(HeaderSize, 0);
    std::copy(Magic.begin(), Magic.end(), header.begin());
    PutLe32(header, 8, FormatVersion);
    PutLe32(header, 12, identity.CarriedOurFirmware ? 1 : 0);
    PutLe64(header, 16, identity.DiskLength);
    PutLe64(header, 24, identity.Date);
    std::copy(identity.SectorZero.begin(), identity.SectorZero.end(), header.begin() + 32);
    WriteImageEntry(header, 32 + SectorSize, identity.OwnSystem);
    // The header goes out during construction, so whatever output writes to must be ready before
    // the writer is made.
    Emit(header);
}

void BackupWriter::Add(std::span<const std::uint8_t> block) {
    // The comparison runs over the block's own length, which is shorter for the last block. Blocks
    // must come in area order and in the reader's sizes, as neither place nor length is written.
    const bool zero = std::memcmp(block.data(), ZeroBlockBytes().data(), block.size()) == 0;
    const std::uint8_t kind = zero ? ZeroBlock : BytesBlock;
    Emit(std::span(&kind, 1));
    if (!zero) {
        Emit(block);
    }
}

void BackupWriter::Finish() {
    // Whole sectors, so the file can be written uncached everywhere.
    const std::int64_t whole = WholeSectors(length_ + static_cast<std::int64_t>(HashSize));
    const std::vector<std::uint8_t> filler(
        static_cast<std::size_t>(whole - static_cast<std::int64_t>(HashSize) - length_), 0);
    Emit(filler);
    // Taken after the filler, which it covers, and sent straight to output_, since Emit would add
    // the hash to itself.
    const std::string hash = hash_.Hex();
    output_(std::span(reinterpret_cast<const std::uint8_t*>(hash.data()), hash.size()));
}

void BackupWriter::Emit(std::span<const std::uint8_t> bytes) {
    hash_.Add(bytes);
    length_ += static_cast<std::int64_t>(bytes.size());
    output_(bytes);
}

std::int64_t LargestBackupFileSize() {
    // The largest case is an area without a single zero block: each block then costs its full
    // bytes and one kind byte.
    return WholeSectors(static_cast<std::int64_t>(HeaderSize) + AreaBlocks + AreaLength +
                        static_cast<std::int64_t>(HashSize));
}

std::string BackupName(const BackupIdentity& identity) {
    const std::time_t date = static_cast<std::time_t>(identity.Date);
    // The date is written in UTC, so one identity gives the same name in any time zone.
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &date);
#else
    gmtime_r(&date, &utc);
#endif
    char when[32] = {};
    std::strftime(when, sizeof when, "%Y%m%d-%H%M%S", &utc);
    char name[96] = {};
    // The size is in whole MiB, rounded down: 1,073,741,824 bytes give 1024MiB. Two identities can
    // share a name, and NewBackup::Begin then puts a number before the suffix, which it cuts off
    // by its length, so the suffix must stay the same in both places.
    std::snprintf(name, sizeof name, "player-%08x-%lldMiB-%s.sorvex-backup",
                  static_cast<unsigned>(GetLe32(identity.SectorZero, 440)),
                  static_cast<long long>(identity.DiskLength / (1024 * 1024)), when);
    return name;
}

BackupProblem BackupFile::Open(const std::string& path) {
    // The kind is looked at before opening, since a plain open of a FIFO can wait for a writer.
    if (const BackupProblem kind = ProblemOfKind(platform::LookAtPath(path));
        kind != BackupProblem::None) {
        return kind;
    }
    platform::OpenResult opened = platform::OpenOutsideFile(path);
    // What the path names can change between the look and the open, so the opened file is judged
    // again.
    if (opened.error == platform::OpenError::NotADisk) {
        return BackupProblem::NotAFile;
    }
    if (opened.error != platform::OpenError::None) {
        return opened.error == platform::OpenError::NotFound ? BackupProblem::Missing
                                                             : BackupProblem::Unreadable;
    }
    const std::int64_t length = opened.file.Length();
    if (length < 0) {
        return BackupProblem::Unreadable;
    }
    if (length > LargestBackupFileSize()) {
        return BackupProblem::TooLarge;
    }
    // Stored only after every check has passed, so a failed Open leaves the object as it was.
    file_ = std::move(opened.file);
    length_ = length;
    return BackupProblem::None;
}

BackupProblem BackupFile::ReadIdentity(BackupIdentity& identity,
                                       const BackupReadProgress& progress) {
    std::vector<std::uint8_t> header(HeaderSize);
    const std::span<std::uint8_t> head = std::span(header).first(
        static_cast<std::size_t>(std::min(length_, static_cast<std::int64_t>(HeaderSize))));
    // Only the header is read and the hash is not compared, so this is quick, but a damaged
    // identity can pass; Read is what finds damage.
    const std::int64_t read = file_.ReadAt(0, head);
    if (read < 0) {
        return BackupProblem::Unreadable;
    }
    if (read < static_cast<std::int64_t>(head.size())) {
        return BackupProblem::Truncated;
    }
    // An empty file gives no progress call and goes on to CheckHeader, which finds no magic in it.
    if (!head.empty() && progress && !progress(read, length_)) {
        return BackupProblem::Stopped;
    }
    if (const BackupProblem problem = CheckHeader(head, length_); problem != BackupProblem::None) {
        return problem;
    }
    identity = IdentityOf(header);
    return BackupProblem::None;
}

BackupProblem BackupFile::Read(BackupIdentity& identity, const BackupBlockTake& take,
                               const BackupReadProgress& progress) {
    // Each call makes a new stream that starts at the front of the file, so a file can be read
    // more than once.
    BackupStream stream(file_, length_, progress);
    return ParseBackup(stream, length_, identity, take);
}

std::int64_t BackupFile::ReadAt(std::int64_t position, std::span<std::uint8_t> into) {
    // Positions count from the start of the file, like those handed to take for a bytes block.
    // Nothing read this way is compared with the hash.
    return file_.ReadAt(position, into);
}

BackupProblem ReadBackupIdentity(const std::string& path, BackupIdentity& identity,
                                 const BackupReadProgress& progress) {
    BackupFile file;
    const BackupProblem problem = file.Open(path);
    return problem != BackupProblem::None ? problem : file.ReadIdentity(identity, progress);
}

BackupProblem ReadBackup(const std::string& path, BackupIdentity& identity,
                         const BackupBlockTake& take, const BackupReadProgress& progress) {
    BackupFile file;
    const BackupProblem problem = file.Open(path);
    return problem != BackupProblem::None ? problem : file.Read(identity, take, progress);
}

std::string_view BackupProblemText(BackupProblem problem) {
    // Each text is a clause about "it", to be put after a caller's own words. None gives an empty
    // text.
    switch (problem) {
    case BackupProblem::Missing:
        return "it cannot be read: there is no such file";
    case BackupProblem::DanglingLink:
        return "it is a link to something that does not exist";
    case BackupProblem::Folder:
        return "it is a folder";
    case BackupProblem::Fifo:
        return "it is a FIFO (named pipe)";
    case BackupProblem::Device:
        return "it is a device";
    case BackupProblem::Socket:
        return "it is a socket";
    case BackupProblem::NotAFile:
        return "it is not a file (a pipe or a device)";
    case BackupProblem::Unreadable:
        return "it cannot be read";
    case BackupProblem::TooLarge:
        return "it is larger than any backup of a player can be";
    case BackupProblem::NotABackup:
        return "it is not a backup of this installer";
    case BackupProblem::UnknownVersion:
        return "it was written in a format this installer does not read";
    case BackupProblem::Truncated:
        return "it is cut short";
    case BackupProblem::HashMismatch:
        return "its bytes are damaged (they do not match its hash)";
    case BackupProblem::Stopped:
        return "its reading was stopped";
    case BackupProblem::Changed:
        return "it changed after it was checked";
    case BackupProblem::None:
        break;
    }
    return "";
}

} // namespace sorvex
