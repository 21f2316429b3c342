// The labels are one table per language, like the window's texts; the Japanese ones are written
// byte by byte so that the source file's own encoding cannot change them, each given in a comment
// as it reads. Dates are UTC, so that the same player reads the same on every machine.
#include "shell/texts/player_info_text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <ctime>

namespace sorvex {

namespace {

// Turns what was read from a player into plain lines of text, in English or Japanese.
// PlayerInfoText picks one table of labels and passes it to the helpers, which append their lines
// in a fixed order: player, disk, partition table, firmware, Linux partition, backups. Labels are
// handed to Printed as arguments and not as its format, and the lines supply the colons and spaces
// around them. A new member has to be filled in both tables: one that is left out becomes a null
// pointer, which "%s" must not be given.
struct PlayerInfoLabels {
    const char* Player;
    const char* Disk;
    const char* Bytes;
    const char* PartitionTable;
    const char* Type;
    const char* FirstSector;
    const char* Sectors;
    const char* Firmware;
    const char* PlayersOwn;
    const char* ThisInstallers;
    const char* Neither;
    const char* OwnSystem;
    const char* Version;
    const char* Kernel;
    const char* Loader;
    const char* LoaderCarried;
    const char* LoaderNotCarried;
    const char* LinuxPartition;
    const char* NoFileSystem;
    const char* Label;
    const char* None;
    const char* Size;
    const char* LastMounted;
    const char* Never;
    const char* State;
    const char* Clean;
    const char* NotClean;
    const char* Backups;
    const char* BackupOfOwn;
    const char* BackupOfThis;
    const char* Unreadable;
    const char* AtByte;
};

// The designated initialisers have to follow the order in which the struct declares its members,
// or C++ rejects them. A label that begins a line has a capital here; one that stands within a
// line does not.
const PlayerInfoLabels EnglishLabels = {
    .Player = "Player",
    .Disk = "Disk",
    .Bytes = "bytes",
    .PartitionTable = "Partition table",
    .Type = "type",
    .FirstSector = "first sector",
    .Sectors = "sectors",
    .Firmware = "Firmware",
    .PlayersOwn = "the player's own",
    .ThisInstallers = "this installer's",
    .Neither = "neither the player's own nor this installer's",
    .OwnSystem = "The player's own system",
    .Version = "version",
    .Kernel = "Kernel",
    .Loader = "Loader",
    .LoaderCarried = "the one this installer carries",
    .LoaderNotCarried = "not the one this installer carries",
    .LinuxPartition = "Linux partition",
    .NoFileSystem = "no ext2 or ext3 file system",
    .Label = "Label",
    .None = "none",
    .Size = "Size",
    .LastMounted = "Last mounted",
    .Never = "never",
    .State = "State",
    .Clean = "cleanly unmounted",
    .NotClean = "not cleanly unmounted",
    .Backups = "Backups of this player",
    .BackupOfOwn = "its own firmware",
    .BackupOfThis = "this installer's firmware",
    .Unreadable = "The player could not be read",
    .AtByte = "at byte",
};

// In Shift-JIS the second byte of a character can equal an ASCII letter, as in "\x83\x58", whose
// second byte is "X", so these texts must not be searched or cut byte by byte. A hex escape also
// takes in every hex digit that follows it, so plain text after one that begins with 0-9 or a-f
// needs a new literal. ThisInstallers and LoaderCarried read the same here but stay apart, because
// their English words differ.
const PlayerInfoLabels JapaneseLabels = {
    // プレーヤー
    .Player = "\x83\x76\x83\x8c\x81\x5b\x83\x84\x81\x5b",
    // ディスク
    .Disk = "\x83\x66\x83\x42\x83\x58\x83\x4e",
    // バイト
    .Bytes = "\x83\x6f\x83\x43\x83\x67",
    // パーティションテーブル
    .PartitionTable = "\x83\x70\x81\x5b\x83\x65\x83\x42\x83\x56\x83\x87\x83\x93\x83\x65\x81\x5b"
                      "\x83\x75\x83\x8b",
    // 種類
    .Type = "\x8e\xed\x97\xde",
    // 開始セクター
    .FirstSector = "\x8a\x4a\x8e\x6e\x83\x5a\x83\x4e\x83\x5e\x81\x5b",
    // セクター数
    .Sectors = "\x83\x5a\x83\x4e\x83\x5e\x81\x5b\x90\x94",
    // ファームウェア
    .Firmware = "\x83\x74\x83\x40\x81\x5b\x83\x80\x83\x45\x83\x46\x83\x41",
    // プレーヤー自身のもの
    .PlayersOwn = "\x83\x76\x83\x8c\x81\x5b\x83\x84\x81\x5b\x8e\xa9\x90\x67\x82\xcc\x82\xe0"
                  "\x82\xcc",
    // このインストーラーのもの
    .ThisInstallers = "\x82\xb1\x82\xcc\x83\x43\x83\x93\x83\x58\x83\x67\x81\x5b\x83\x89\x81\x5b"
                      "\x82\xcc\x82\xe0\x82\xcc",
    // どちらでもない
    .Neither = "\x82\xc7\x82\xbf\x82\xe7\x82\xc5\x82\xe0\x82\xc8\x82\xa2",
    // プレーヤー自身のシステム
    .OwnSystem = "\x83\x76\x83\x8c\x81\x5b\x83\x84\x81\x5b\x8e\xa9\x90\x67\x82\xcc\x83\x56"
                 "\x83\x58\x83\x65\x83\x80",
    // バージョン
    .Version = "\x83\x6f\x81\x5b\x83\x57\x83\x87\x83\x93",
    // カーネル
    .Kernel = "\x83\x4a\x81\x5b\x83\x6c\x83\x8b",
    // ローダー
    .Loader = "\x83\x8d\x81\x5b\x83\x5f\x81\x5b",
    // このインストーラーのもの
    .LoaderCarried = "\x82\xb1\x82\xcc\x83\x43\x83\x93\x83\x58\x83\x67\x81\x5b\x83\x89\x81\x5b"
                     "\x82\xcc\x82\xe0\x82\xcc",
    // このインストーラーのものではない
    .LoaderNotCarried = "\x82\xb1\x82\xcc\x83\x43\x83\x93\x83\x58\x83\x67\x81\x5b\x83\x89\x81\x5b"
                        "\x82\xcc\x82\xe0\x82\xcc\x82\xc5\x82\xcd\x82\xc8\x82\xa2",
    // Linux パーティション
    .LinuxPartition = "Linux \x83\x70\x81\x5b\x83\x65\x83\x42\x83\x56\x83\x87\x83\x93",
    // ext2/ext3 ファイルシステムなし
    .NoFileSystem = "ext2/ext3 \x83\x74\x83\x40\x83\x43\x83\x8b\x83\x56\x83\x58\x83\x65\x83\x80"
                    "\x82\xc8\x82\xb5",
    // ラベル
    .Label = "\x83\x89\x83\x78\x83\x8b",
    // なし
    .None = "\x82\xc8\x82\xb5",
    // サイズ
    .Size = "\x83\x54\x83\x43\x83\x59",
    // 最終マウント
    .LastMounted = "\x8d\xc5\x8f\x49\x83\x7d\x83\x45\x83\x93\x83\x67",
    // 未マウント
    .Never = "\x96\xa2\x83\x7d\x83\x45\x83\x93\x83\x67",
    // 状態
    .State = "\x8f\xf3\x91\xd4",
    // 正常にアンマウント済み
    .Clean = "\x90\xb3\x8f\xed\x82\xc9\x83\x41\x83\x93\x83\x7d\x83\x45\x83\x93\x83\x67"
             "\x8d\xcf\x82\xdd",
    // 正常にアンマウントされていない
    .NotClean = "\x90\xb3\x8f\xed\x82\xc9\x83\x41\x83\x93\x83\x7d\x83\x45\x83\x93\x83\x67"
                "\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xc8\x82\xa2",
    // このプレーヤーのバックアップ
    .Backups = "\x82\xb1\x82\xcc\x83\x76\x83\x8c\x81\x5b\x83\x84\x81\x5b\x82\xcc\x83\x6f"
               "\x83\x62\x83\x4e\x83\x41\x83\x62\x83\x76",
    // プレーヤー自身のファームウェア
    .BackupOfOwn = "\x83\x76\x83\x8c\x81\x5b\x83\x84\x81\x5b\x8e\xa9\x90\x67\x82\xcc\x83\x74"
                   "\x83\x40\x81\x5b\x83\x80\x83\x45\x83\x46\x83\x41",
    // このインストーラーのファームウェア
    .BackupOfThis = "\x82\xb1\x82\xcc\x83\x43\x83\x93\x83\x58\x83\x67\x81\x5b\x83\x89\x81\x5b"
                    "\x82\xcc\x83\x74\x83\x40\x81\x5b\x83\x80\x83\x45\x83\x46\x83\x41",
    // プレーヤーを読み取れませんでした
    .Unreadable = "\x83\x76\x83\x8c\x81\x5b\x83\x84\x81\x5b\x82\xf0\x93\xc7\x82\xdd\x8e\xe6"
                  "\x82\xea\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd",
    // バイト位置
    .AtByte = "\x83\x6f\x83\x43\x83\x67\x88\xca\x92\x75",
};

// A path may be of any length.
[[gnu::format(printf, 1, 2)]] std::string Printed(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::va_list again;
    // Each pass over the arguments uses up its list, and two passes are needed, so the copy is
    // made before the first one starts.
    va_copy(again, arguments);
    // With no buffer and size 0 this writes nothing and returns the length the text would have,
    // without the terminator, or a negative number on an error.
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    // One more than the length, for the terminator that vsnprintf writes: "abc" needs 4 bytes.
    // After an error the size is 1, and the pop below leaves an empty string.
    std::string text(static_cast<std::size_t>(std::max(length, 0)) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    // Drops the terminator, which would otherwise count as a character and end up in the middle of
    // the joined text.
    text.pop_back();
    return text;
}

// The label is whatever bytes the file system holds: none of them may steer the terminal.
std::string Printable(const std::string& label) {
    std::string text = label;
    // Each control byte becomes one "?", so the length stays the same: a tab in "My\tMusic" gives
    // "My?Music". The cast matters where char is signed: there bytes from 0x80 up are negative and
    // would pass as below 0x20, which would spoil the letters of a UTF-8 label.
    std::replace_if(
        text.begin(), text.end(),
        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }, '?');
    return text;
}

// Seconds count from 1970, so 0 gives "1970-01-01 00:00:00 UTC". A time that gmtime cannot express
// leaves the "?". A date with a four-digit year takes 23 characters and fits the buffer. gmtime
// may reuse its storage on the next call, so its result is formatted here at once and not kept.
std::string Date(std::int64_t seconds) {
    const auto time = static_cast<std::time_t>(seconds);
    const std::tm* utc = std::gmtime(&time);
    char date[32] = "?";
    if (utc != nullptr) {
        std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S UTC", utc);
    }
    return date;
}

std::string Uuid(const std::array<std::uint8_t, 16>& uuid) {
    std::string text;
    for (std::size_t at = 0; at < uuid.size(); ++at) {
        // Hyphens go before bytes 4, 6, 8 and 10, which gives the usual groups of 8-4-4-4-12
        // digits. Bytes are printed in the order they are stored: 00 to 0f read
        // 00010203-0405-0607-0809-0a0b0c0d0e0f.
        if (at == 4 || at == 6 || at == 8 || at == 10) {
            text += '-';
        }
        text += Printed("%02x", uuid[at]);
    }
    return text;
}

const char* FirmwareWord(FirmwareKind kind, const PlayerInfoLabels& labels) {
    switch (kind) {
    case FirmwareKind::PlayersOwn:
        return labels.PlayersOwn;
    case FirmwareKind::ThisInstallers:
        return labels.ThisInstallers;
    // Leaves the switch for the return below, which also serves a value outside the enum, so the
    // result is not null.
    case FirmwareKind::Neither:
        break;
    }
    return labels.Neither;
}

// The first line is always there. Those below it are indented by two spaces and appear only for
// the parts that were found, so a missing line means that the part is absent, not that it is
// empty.
std::string FirmwareLines(const PlayerInfo& info, const PlayerInfoLabels& labels) {
    std::string text = Printed("%s: %s\n", labels.Firmware, FirmwareWord(info.Firmware, labels));
    if (info.OwnSystem) {
        // The version is padded to eight hex digits, so that 0x1234 reads 0x00001234 and versions
        // can be compared digit by digit.
        text += Printed("  %s: %s 0x%08x, %u %s\n", labels.OwnSystem, labels.Version,
                        info.OwnSystem->vers, info.OwnSystem->len, labels.Bytes);
    }
    // The casts to long long here and below match "%lld" whatever type the system uses for 64-bit
    // integers. A std::string cannot go through variable arguments, hence c_str().
    if (info.Kernel) {
        text += Printed("  %s: %lld %s, SHA-256 %s\n", labels.Kernel,
                        static_cast<long long>(info.Kernel->Length), labels.Bytes,
                        info.Kernel->Sha256.c_str());
    }
    if (info.Loader) {
        text += Printed("  %s: %lld %s, %s\n", labels.Loader,
                        static_cast<long long>(info.Loader->Length), labels.Bytes,
                        info.Loader->Carried ? labels.LoaderCarried : labels.LoaderNotCarried);
    }
    return text;
}

std::string LinuxPartitionLines(const LinuxPartitionInfo& partition,
                                const PlayerInfoLabels& labels) {
    // Entry is printed as it stands, while the table above numbers its entries from 1, so Entry
    // must count from 1 too for the two to agree.
    std::string text = Printed("%s %d:", labels.LinuxPartition, partition.Entry);
    // The heading is still open here, so this case ends it on the same line: "Linux partition 2:
    // no ext2 or ext3 file system".
    if (!partition.Superblock) {
        return text + " " + labels.NoFileSystem + "\n";
    }
    const ExtSuperblock& superblock = *partition.Superblock;
    const std::optional<std::int64_t> size = ExtFileSystemSize(superblock);
    text += "\n";
    // The string from Printable is a temporary that lives until the whole statement ends, so its
    // c_str() stays valid during the call. It must not be stored in a pointer first. The same
    // holds for Date below.
    text += Printed("  %s: %s\n", labels.Label,
                    superblock.VolumeName.empty() ? labels.None
                                                  : Printable(superblock.VolumeName).c_str());
    text += "  UUID: " + Uuid(superblock.Uuid) + "\n";
    // The size is worked out from the superblock and may not be available; the line is kept then,
    // with a "?", so the listing has the same lines for each file system.
    text +=
        size ? Printed("  %s: %lld %s\n", labels.Size, static_cast<long long>(*size), labels.Bytes)
             : Printed("  %s: ?\n", labels.Size);
    // Zero means that the file system was never mounted; without this test it would be shown as a
    // date in 1970.
    text += Printed("  %s: %s\n", labels.LastMounted,
                    superblock.MountTime == 0 ? labels.Never : Date(superblock.MountTime).c_str());
    text += Printed("  %s: %s\n", labels.State,
                    superblock.CleanlyUnmounted() ? labels.Clean : labels.NotClean);
    return text;
}

// A folder that could not be listed is named on the first line, before the backups of the others.
std::string BackupLines(const PlayerInfo& info, const PlayerInfoLabels& labels) {
    std::string text = Printed("%s:", labels.Backups);
    bool unlisted = false;
    for (const BackupFolderState& folder : info.BackupFolders) {
        // A folder that does not exist is simply one without backups and is passed over. Other
        // problems are shown, the first after a space and later ones after "; ", on the line that
        // the heading began.
        if (folder.Problem != BackupFolderProblem::None &&
            folder.Problem != BackupFolderProblem::Missing) {
            text += (unlisted ? "; " : " ") + BackupFolderText(folder);
            unlisted = true;
        }
    }
    // "None" is said only when no folder had a problem worth naming. Otherwise backups may lie in
    // the folder that could not be listed, and the problem stands there in its place.
    if (info.Backups.empty()) {
        return text + (unlisted ? "" : std::string(" ") + labels.None) + "\n";
    }
    text += "\n";
    for (const KeptBackup& backup : info.Backups) {
        text +=
            Printed("  %s (%s, %s)\n", backup.Path.c_str(), Date(backup.Identity.Date).c_str(),
                    backup.Identity.CarriedOurFirmware ? labels.BackupOfThis : labels.BackupOfOwn);
    }
    return text;
}

} // namespace

// The text is built from top to bottom and ends in a newline in either case. The labels are taken
// by reference from one of two constant tables, so nothing is copied.
std::string PlayerInfoText(const PlayerInfo& info, bool japanese) {
    const PlayerInfoLabels& labels = japanese ? JapaneseLabels : EnglishLabels;
    std::string text = Printed("%s: %s\n", labels.Player, info.Path.c_str());
    // The exact length in bytes comes first and then MiB to one decimal, for reading: 1572864
    // bytes give 1.5 MiB.
    text +=
        Printed("%s: %lld %s (%.1f MiB)\n", labels.Disk, static_cast<long long>(info.DiskLength),
                labels.Bytes, static_cast<double>(info.DiskLength) / (1024.0 * 1024.0));
    text += Printed("%s:\n", labels.PartitionTable);
    // Entries are numbered from 1, and unused ones are listed too, so the numbers stay those of
    // the places in the table.
    for (std::size_t at = 0; at < info.Table.size(); ++at) {
        const PartitionEntry& entry = info.Table[at];
        text += Printed("  %d: %s 0x%02x, %s %u, %s %u\n", static_cast<int>(at + 1), labels.Type,
                        entry.type, labels.FirstSector, entry.firstSector, labels.Sectors,
                        entry.sectorCount);
    }
    // When the player could not be read to the end, the text stops after this line. Firmware,
    // Linux partition and backups are left out, so that parts that were not read do not appear as
    // missing. A negative position means that none is known and drops the bracket; position 0 is
    // shown.
    if (info.ReadFailure) {
        const std::int64_t position = info.ReadFailure->Position;
        return text + labels.Unreadable +
               (position >= 0
                    ? Printed(" (%s %lld)", labels.AtByte, static_cast<long long>(position))
                    : std::string()) +
               "\n";
    }
    text += FirmwareLines(info, labels);
    // Without a Linux partition there is no line about it at all. The heading with "no ext2 or
    // ext3 file system" is for a partition that exists but holds no such file system.
    if (info.LinuxPartition) {
        text += LinuxPartitionLines(*info.LinuxPartition, labels);
    }
    return text + BackupLines(info, labels);
}

} // namespace sorvex
