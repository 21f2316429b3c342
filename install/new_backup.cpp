// The file is written uncached, in whole aligned pieces; its length, filler included, is whole
// sectors, so the last piece is too. The read back is the reading a restore does, format and hash,
// and what it yields is held to what was written: the identity, and the area by its hash.
#include "install/new_backup.h"

#include "install/backup_folder.h"
#include "platform/native_path.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace sorvex {

namespace {

// Large enough that the writes cost nothing beside the read of the player, small beside the area.
constexpr std::size_t PieceSize = 1024 * 1024;

} // namespace

std::unique_ptr<NewBackup> NewBackup::Begin(const std::string& directory,
                                            const BackupIdentity& identity, std::string& why) {
    namespace fs = std::filesystem;
    // What is in the way of the folder is named for what it is; making it through a link to
    // nothing would only say that a file exists.
    const BackupFolderState folder = LookAtBackupFolder(directory);
    if (folder.Problem != BackupFolderProblem::None &&
        folder.Problem != BackupFolderProblem::Missing) {
        why = BackupFolderText(folder);
        return nullptr;
    }
    std::error_code error;
    const fs::path place = platform::NativePath(directory);
    fs::create_directories(place, error);
    if (error) {
        why = "the directory " + directory + " cannot be made: " + error.message();
        return nullptr;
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
    platform::OpenResult opened =
        platform::OpenForExclusiveWrite(path + ".partial", platform::Creation::CreateAlways);
    if (opened.error != platform::OpenError::None) {
        fs::remove(platform::NativePath(path + ".partial"), error);
        why = "it cannot be written to " + path + ".partial";
        return nullptr;
    }
    return std::unique_ptr<NewBackup>(new NewBackup(identity, path, std::move(opened.file)));
}

NewBackup::NewBackup(const BackupIdentity& identity, std::string path, platform::File file)
    : identity_(identity), path_(std::move(path)), partial_(path_ + ".partial"),
      file_(std::move(file)), piece_(std::in_place, PieceSize),
      writer_(identity, [this](std::span<const std::uint8_t> bytes) { Write(bytes); }) {}

NewBackup::~NewBackup() {
    if (!named_) {
        file_ = platform::File();
        std::error_code error;
        std::filesystem::remove(platform::NativePath(partial_), error);
    }
}

void NewBackup::Add(std::span<const std::uint8_t> block) {
    writer_.Add(block);
}

void NewBackup::Write(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const std::size_t count = std::min(bytes.size(), PieceSize - filled_);
        std::copy_n(bytes.begin(), count,
                    piece_->Bytes().begin() + static_cast<std::ptrdiff_t>(filled_));
        filled_ += count;
        bytes = bytes.subspan(count);
        if (filled_ == PieceSize) {
            WritePiece();
        }
    }
}

void NewBackup::WritePiece() {
    // After a failed write nothing more is written; Keep says so.
    if (!writeFailed_ && filled_ > 0 && !file_.WriteAt(written_, piece_->Bytes().first(filled_))) {
        writeFailed_ = true;
    }
    written_ += static_cast<std::int64_t>(filled_);
    filled_ = 0;
}

std::optional<std::string> NewBackup::Keep(const std::string& areaHash, std::string& why) {
    namespace fs = std::filesystem;
    writer_.Finish();
    WritePiece();
    piece_.reset();
    // A backup counts only once it is on disk.
    if (writeFailed_ || !file_.Flush()) {
        why = "it cannot be written to " + partial_;
        return std::nullopt;
    }
    file_ = platform::File();
    std::error_code error;
    fs::rename(platform::NativePath(partial_), platform::NativePath(path_), error);
    if (error) {
        why = "it cannot be named " + path_ + ": " + error.message();
        return std::nullopt;
    }
    named_ = true;
    BackupIdentity read;
    ContentHash area;
    if (ReadBackup(path_, read, [&area](const BackupBlock& block) { area.Add(block.Bytes); }) !=
            BackupProblem::None ||
        read != identity_ || area.Hex() != areaHash) {
        why = "it does not read back as written from " + path_;
        return std::nullopt;
    }
    return path_;
}

} // namespace sorvex
