// The format is written and read in one place, little-endian, field by field; the hash covers
// every byte before it, so a damaged header counts as much as a damaged block.
#include "install/player_backup.h"

#include "disk/disk_map.h"
#include "disk/little_endian.h"
#include "payload/catalogue/content_hash.h"
#include "platform/native_path.h"
#include "player/transfers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace sorvex {

namespace {

constexpr std::string_view Magic = "SORVEXBK";
constexpr std::uint32_t FormatVersion = 1;
constexpr std::size_t HeaderSize = 8 + 4 + 4 + 8 + 8 + SectorSize + ImageEntrySize;
constexpr std::size_t HashSize = 32;
constexpr std::int64_t AreaLength = PlanEnd - FirmwareOffset;
constexpr std::uint8_t ZeroBlock = 0;
constexpr std::uint8_t BytesBlock = 1;

void PutLe64(std::vector<std::uint8_t>& bytes, std::size_t at, std::int64_t value) {
    PutLe32(bytes, at, static_cast<std::uint32_t>(value));
    PutLe32(bytes, at + 4, static_cast<std::uint32_t>(static_cast<std::uint64_t>(value) >> 32));
}

std::int64_t GetLe64(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::int64_t>(std::uint64_t{GetLe32(bytes, at)} |
                                     std::uint64_t{GetLe32(bytes, at + 4)} << 32);
}

std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::string& path) {
    std::ifstream file(platform::NativePath(path), std::ios::binary | std::ios::ate);
    if (!file) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.tellg()));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()))) {
        return std::nullopt;
    }
    return bytes;
}

std::string HashOf(const std::vector<std::uint8_t>& bytes, std::size_t length) {
    ContentHash hash;
    hash.Add(std::span<const std::uint8_t>(bytes).first(length));
    return hash.Hex();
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
    const std::size_t whole = (bytes_.size() + HashSize + SectorSize - 1) / SectorSize * SectorSize;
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

BackupProblem ParseBackup(const std::vector<std::uint8_t>& bytes, PlayerBackup& backup) {
    if (bytes.size() < Magic.size() || !std::equal(Magic.begin(), Magic.end(), bytes.begin())) {
        return BackupProblem::NotABackup;
    }
    if (bytes.size() < HeaderSize + HashSize) {
        return BackupProblem::Truncated;
    }
    if (GetLe32(bytes, 8) != FormatVersion) {
        return BackupProblem::UnknownVersion;
    }
    const std::string recorded(bytes.end() - HashSize, bytes.end());
    std::vector<std::uint8_t> area;
    area.reserve(static_cast<std::size_t>(AreaLength));
    std::size_t at = HeaderSize;
    const std::size_t end = bytes.size() - HashSize;
    for (std::int64_t done = 0; done < AreaLength; done += TransferBlockSize) {
        const auto count = static_cast<std::size_t>(std::min(TransferBlockSize, AreaLength - done));
        if (at >= end) {
            return BackupProblem::Truncated;
        }
        const std::uint8_t kind = bytes[at++];
        if (kind == ZeroBlock) {
            area.insert(area.end(), count, 0);
        } else if (kind == BytesBlock && end - at >= count) {
            area.insert(area.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                        bytes.begin() + static_cast<std::ptrdiff_t>(at + count));
            at += count;
        } else {
            return kind == BytesBlock ? BackupProblem::Truncated : BackupProblem::HashMismatch;
        }
    }
    // Anything but the zero filler between the last block and the hash, or a hash of other
    // bytes, is damage.
    if (end - at >= static_cast<std::size_t>(SectorSize) ||
        !std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                     bytes.begin() + static_cast<std::ptrdiff_t>(end),
                     [](std::uint8_t b) { return b == 0; }) ||
        HashOf(bytes, end) != recorded) {
        return BackupProblem::HashMismatch;
    }
    BackupIdentity& identity = backup.Identity;
    identity.CarriedOurFirmware = GetLe32(bytes, 12) == 1;
    identity.DiskLength = GetLe64(bytes, 16);
    identity.Date = GetLe64(bytes, 24);
    std::copy_n(bytes.begin() + 32, SectorSize, identity.SectorZero.begin());
    identity.OwnSystem = ReadImageEntry(bytes, 32 + SectorSize);
    backup.Area = std::move(area);
    return BackupProblem::None;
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
    std::error_code error;
    const fs::path place = platform::NativePath(directory);
    fs::create_directories(place, error);
    if (error) {
        why = "the directory " + directory + " cannot be made: " + error.message();
        return std::nullopt;
    }
    std::string name = BackupName(identity);
    const std::string stem =
        name.substr(0, name.size() - std::string_view(".sorvex-backup").size());
    for (int again = 2; fs::exists(place / name); ++again) {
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
    // The bytes as written, and their hash as recorded in them.
    const std::optional<std::vector<std::uint8_t>> read = ReadFileBytes(path);
    if (!read || *read != bytes ||
        HashOf(*read, read->size() - HashSize) !=
            std::string(read->end() - static_cast<std::ptrdiff_t>(HashSize), read->end())) {
        why = "it does not read back as written from " + path;
        return std::nullopt;
    }
    return path;
}

BackupProblem ReadBackup(const std::string& path, PlayerBackup& backup) {
    const std::optional<std::vector<std::uint8_t>> bytes = ReadFileBytes(path);
    return bytes ? ParseBackup(*bytes, backup) : BackupProblem::Unreadable;
}

std::string_view BackupProblemText(BackupProblem problem) {
    switch (problem) {
    case BackupProblem::Unreadable:
        return "it cannot be read";
    case BackupProblem::NotABackup:
        return "it is not a backup of this installer";
    case BackupProblem::UnknownVersion:
        return "it was written in a format this installer does not read";
    case BackupProblem::Truncated:
        return "it is cut short";
    case BackupProblem::HashMismatch:
        return "its bytes are damaged (they do not match its hash)";
    case BackupProblem::None:
        break;
    }
    return "";
}

} // namespace sorvex
