// The format is written and read in one place, little-endian, field by field; the hash covers
// every byte before it, so a damaged header counts as much as a damaged block. A file is read as
// it streams in, a piece at a time, and checked as it comes: it is never held whole, and one that
// is not a regular file, or larger than a backup can be, is not read at all.
#include "install/player_backup.h"

#include "disk/disk_map.h"
#include "disk/little_endian.h"
#include "install/backup_folder.h"
#include "payload/catalogue/content_hash.h"
#include "platform/native_path.h"
#include "platform/path_kind.h"
#include "player/transfers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace sorvex {

namespace {

constexpr std::string_view Magic = "SORVEXBK";
constexpr std::uint32_t FormatVersion = 1;
constexpr std::size_t HeaderSize = 8 + 4 + 4 + 8 + 8 + SectorSize + ImageEntrySize;
constexpr std::size_t HashSize = 32;
constexpr std::int64_t AreaLength = PlanEnd - FirmwareOffset;
constexpr std::int64_t AreaBlocks = (AreaLength + TransferBlockSize - 1) / TransferBlockSize;
constexpr std::uint8_t ZeroBlock = 0;
constexpr std::uint8_t BytesBlock = 1;
// What a read of the file asks for at once: large enough that the reads cost nothing beside the
// hash, small enough to stop promptly when asked to.
constexpr std::size_t PieceSize = 1024 * 1024;

constexpr std::int64_t WholeSectors(std::int64_t length) {
    return (length + SectorSize - 1) / SectorSize * SectorSize;
}

void PutLe64(std::vector<std::uint8_t>& bytes, std::size_t at, std::int64_t value) {
    PutLe32(bytes, at, static_cast<std::uint32_t>(value));
    PutLe32(bytes, at + 4, static_cast<std::uint32_t>(static_cast<std::uint64_t>(value) >> 32));
}

std::int64_t GetLe64(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::int64_t>(std::uint64_t{GetLe32(bytes, at)} |
                                     std::uint64_t{GetLe32(bytes, at + 4)} << 32);
}

std::string HashOf(const std::vector<std::uint8_t>& bytes, std::size_t length) {
    ContentHash hash;
    hash.Add(std::span<const std::uint8_t>(bytes).first(length));
    return hash.Hex();
}

// A backup file read front to back in pieces, every byte before its recorded hash hashed as it
// passes; the caller's progress is asked after each piece whether to go on.
class BackupStream {
  public:
    BackupStream(platform::File& file, std::int64_t length, const BackupReadProgress& progress)
        : file_(file), length_(length), hashed_(length - static_cast<std::int64_t>(HashSize)),
          progress_(progress), piece_(PieceSize) {}

    // The next into.size() bytes; false when they cannot be had, with why in Problem().
    bool Take(std::span<std::uint8_t> into) {
        while (!into.empty()) {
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
    std::string Hash() const { return hash_.Hex(); }
    BackupProblem Problem() const { return problem_; }

  private:
    bool ReadPiece() {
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
        if (read_ < hashed_) {
            hash_.Add(piece.first(static_cast<std::size_t>(std::min(count, hashed_ - read_))));
        }
        read_ += count;
        at_ = 0;
        filled_ = static_cast<std::size_t>(count);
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
        break;
    }
    return BackupProblem::Unreadable;
}

// The header, the blocks (into *area unless it is null), the filler and the hash, in the order the
// file holds them; each fault is named by the first thing that is wrong.
BackupProblem ParseBackup(BackupStream& stream, std::int64_t length, BackupIdentity& identity,
                          std::vector<std::uint8_t>* area) {
    std::vector<std::uint8_t> header(HeaderSize);
    const std::span<std::uint8_t> head(header);
    if (length < static_cast<std::int64_t>(Magic.size())) {
        return BackupProblem::NotABackup;
    }
    if (!stream.Take(head.first(Magic.size()))) {
        return stream.Problem();
    }
    if (!std::equal(Magic.begin(), Magic.end(), header.begin())) {
        return BackupProblem::NotABackup;
    }
    if (length < static_cast<std::int64_t>(HeaderSize + HashSize)) {
        return BackupProblem::Truncated;
    }
    if (!stream.Take(head.subspan(Magic.size()))) {
        return stream.Problem();
    }
    if (GetLe32(header, 8) != FormatVersion) {
        return BackupProblem::UnknownVersion;
    }
    // Where a block goes that is not kept.
    std::vector<std::uint8_t> passing(area == nullptr ? TransferBlockSize : 0);
    if (area != nullptr) {
        area->clear();
        area->reserve(static_cast<std::size_t>(AreaLength));
    }
    const std::int64_t end = stream.Hashed();
    for (std::int64_t done = 0; done < AreaLength; done += TransferBlockSize) {
        const auto count = static_cast<std::size_t>(std::min(TransferBlockSize, AreaLength - done));
        std::uint8_t kind = 0;
        if (stream.Taken() >= end) {
            return BackupProblem::Truncated;
        }
        if (!stream.Take(std::span(&kind, 1))) {
            return stream.Problem();
        }
        if (kind == ZeroBlock) {
            if (area != nullptr) {
                area->insert(area->end(), count, 0);
            }
            continue;
        }
        if (kind != BytesBlock) {
            return BackupProblem::HashMismatch;
        }
        if (end - stream.Taken() < static_cast<std::int64_t>(count)) {
            return BackupProblem::Truncated;
        }
        if (area != nullptr) {
            area->resize(area->size() + count);
        }
        if (!stream.Take(area != nullptr ? std::span(*area).last(count)
                                         : std::span(passing).first(count))) {
            return stream.Problem();
        }
    }
    // Anything but the zero filler between the last block and the hash, or a hash of other
    // bytes, is damage.
    const std::int64_t filler = end - stream.Taken();
    if (filler >= SectorSize) {
        return BackupProblem::HashMismatch;
    }
    std::vector<std::uint8_t> tail(static_cast<std::size_t>(filler) + HashSize);
    if (!stream.Take(tail)) {
        return stream.Problem();
    }
    const auto hashAt = tail.end() - static_cast<std::ptrdiff_t>(HashSize);
    if (!std::all_of(tail.begin(), hashAt, [](std::uint8_t b) { return b == 0; }) ||
        stream.Hash() != std::string(hashAt, tail.end())) {
        return BackupProblem::HashMismatch;
    }
    identity.CarriedOurFirmware = GetLe32(header, 12) == 1;
    identity.DiskLength = GetLe64(header, 16);
    identity.Date = GetLe64(header, 24);
    std::copy_n(header.begin() + 32, SectorSize, identity.SectorZero.begin());
    identity.OwnSystem = ReadImageEntry(header, 32 + SectorSize);
    return BackupProblem::None;
}

// Looked at before it is opened, so that only a regular file ever is.
BackupProblem ReadBackupFile(const std::string& path, BackupIdentity& identity,
                             std::vector<std::uint8_t>* area, const BackupReadProgress& progress) {
    if (const BackupProblem kind = ProblemOfKind(platform::LookAtPath(path));
        kind != BackupProblem::None) {
        return kind;
    }
    platform::OpenResult opened = platform::OpenOutsideFile(path);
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
    BackupStream stream(opened.file, length, progress);
    BackupIdentity read;
    const BackupProblem problem = ParseBackup(stream, length, read, area);
    if (problem == BackupProblem::None) {
        identity = read;
    }
    return problem;
}

// Whether the file holds exactly `bytes`, whose last HashSize bytes are the hash of those before
// them: read back in pieces and compared as they come.
bool ReadsBackAs(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    platform::OpenResult opened = platform::OpenOutsideFile(path);
    const auto length = static_cast<std::int64_t>(bytes.size());
    if (opened.error != platform::OpenError::None || opened.file.Length() != length ||
        length < static_cast<std::int64_t>(HashSize)) {
        return false;
    }
    const std::int64_t hashed = length - static_cast<std::int64_t>(HashSize);
    std::vector<std::uint8_t> piece(PieceSize);
    ContentHash hash;
    for (std::int64_t at = 0; at < length; at += static_cast<std::int64_t>(PieceSize)) {
        const auto count =
            static_cast<std::size_t>(std::min(static_cast<std::int64_t>(PieceSize), length - at));
        const std::span<std::uint8_t> read = std::span(piece).first(count);
        if (opened.file.ReadAt(at, read) != static_cast<std::int64_t>(count) ||
            !std::equal(read.begin(), read.end(), bytes.begin() + at)) {
            return false;
        }
        if (at < hashed) {
            hash.Add(read.first(static_cast<std::size_t>(
                std::min<std::int64_t>(static_cast<std::int64_t>(count), hashed - at))));
        }
    }
    return hash.Hex() ==
           std::string(bytes.end() - static_cast<std::ptrdiff_t>(HashSize), bytes.end());
}

} // namespace

BackupWriter::BackupWriter(const BackupIdentity& identity) : bytes_(HeaderSize, 0) {
    std::copy(Magic.begin(), Magic.end(), bytes_.begin());
    PutLe32(bytes_, 8, FormatVersion);
    PutLe32(bytes_, 12, identity.CarriedOurFirmware ? 1 : 0);
    PutLe64(bytes_, 16, identity.DiskLength);
    PutLe64(bytes_, 24, identity.Date);
    std::copy(identity.SectorZero.begin(), identity.SectorZero.end(), bytes_.begin() + 32);
    WriteImageEntry(bytes_, 32 + SectorSize, identity.OwnSystem);
}

void BackupWriter::Add(std::span<const std::uint8_t> block) {
    static const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(TransferBlockSize), 0);
    const bool zero = std::memcmp(block.data(), zeros.data(), block.size()) == 0;
    bytes_.push_back(zero ? ZeroBlock : BytesBlock);
    if (!zero) {
        bytes_.insert(bytes_.end(), block.begin(), block.end());
    }
}

std::vector<std::uint8_t> BackupWriter::Finish() {
    // Whole sectors, so the file can be written uncached everywhere.
    const auto whole =
        static_cast<std::size_t>(WholeSectors(static_cast<std::int64_t>(bytes_.size() + HashSize)));
    bytes_.resize(whole - HashSize, 0);
    const std::string hash = HashOf(bytes_, bytes_.size());
    bytes_.insert(bytes_.end(), hash.begin(), hash.end());
    return std::move(bytes_);
}

std::vector<std::uint8_t> BackupBytes(const PlayerBackup& backup) {
    BackupWriter writer(backup.Identity);
    const std::span<const std::uint8_t> area = backup.Area;
    for (std::int64_t at = 0; at < AreaLength; at += TransferBlockSize) {
        writer.Add(
            area.subspan(static_cast<std::size_t>(at),
                         static_cast<std::size_t>(std::min(TransferBlockSize, AreaLength - at))));
    }
    return writer.Finish();
}

std::int64_t LargestBackupFileSize() {
    return WholeSectors(static_cast<std::int64_t>(HeaderSize) + AreaBlocks + AreaLength +
                        static_cast<std::int64_t>(HashSize));
}

std::string BackupName(const BackupIdentity& identity) {
    const std::time_t date = static_cast<std::time_t>(identity.Date);
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &date);
#else
    gmtime_r(&date, &utc);
#endif
    char when[32] = {};
    std::strftime(when, sizeof when, "%Y%m%d-%H%M%S", &utc);
    char name[96] = {};
    std::snprintf(name, sizeof name, "player-%08x-%lldMiB-%s.sorvex-backup",
                  static_cast<unsigned>(GetLe32(identity.SectorZero, 440)),
                  static_cast<long long>(identity.DiskLength / (1024 * 1024)), when);
    return name;
}

std::optional<std::string> KeepBackup(const std::string& directory, const BackupIdentity& identity,
                                      const std::vector<std::uint8_t>& bytes, std::string& why) {
    namespace fs = std::filesystem;
    // What is in the way of the folder is named for what it is; making it through a link to
    // nothing would only say that a file exists.
    const BackupFolderState folder = LookAtBackupFolder(directory);
    if (folder.Problem != BackupFolderProblem::None &&
        folder.Problem != BackupFolderProblem::Missing) {
        why = BackupFolderText(folder);
        return std::nullopt;
    }
    std::error_code error;
    const fs::path place = platform::NativePath(directory);
    fs::create_directories(place, error);
    if (error) {
        why = "the directory " + directory + " cannot be made: " + error.message();
        return std::nullopt;
    }
    // A name is free when nothing at all is there under it or its partial name, not even a link
    // to nothing, which a rename would replace.
    const auto taken = [&](const std::string& candidate) {
        std::error_code looked;
        return fs::exists(fs::symlink_status(place / candidate, looked)) ||
               fs::exists(fs::symlink_status(place / (candidate + ".partial"), looked));
    };
    std::string name = BackupName(identity);
    const std::string stem =
        name.substr(0, name.size() - std::string_view(".sorvex-backup").size());
    for (int again = 2; taken(name); ++again) {
        name = stem + "-" + std::to_string(again) + ".sorvex-backup";
    }
    const std::string path = platform::Utf8Path(place / name);
    // Written under another name first, so a backup by its own name is always a whole one.
    const std::string partial = path + ".partial";
    if (const TransferResult failure = SaveToWorkFile(bytes, partial)) {
        fs::remove(platform::NativePath(partial), error);
        why = "it cannot be written to " + partial;
        return std::nullopt;
    }
    fs::rename(platform::NativePath(partial), platform::NativePath(path), error);
    if (error) {
        fs::remove(platform::NativePath(partial), error);
        why = "it cannot be named " + path + ": " + error.message();
        return std::nullopt;
    }
    if (!ReadsBackAs(path, bytes)) {
        why = "it does not read back as written from " + path;
        return std::nullopt;
    }
    return path;
}

BackupProblem ReadBackup(const std::string& path, PlayerBackup& backup,
                         const BackupReadProgress& progress) {
    return ReadBackupFile(path, backup.Identity, &backup.Area, progress);
}

BackupProblem ReadBackupIdentity(const std::string& path, BackupIdentity& identity,
                                 const BackupReadProgress& progress) {
    return ReadBackupFile(path, identity, nullptr, progress);
}

std::string_view BackupProblemText(BackupProblem problem) {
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
    case BackupProblem::None:
        break;
    }
    return "";
}

} // namespace sorvex
