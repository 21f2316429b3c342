// The report of what a player carries reads the same in both languages but for its labels: every
// number, path and hash as it is, the Japanese labels as Shift-JIS bytes that read exactly as they
// should once converted for display.
#include "shell/texts/player_info_text.h"
#include "ui/shift_jis.h"

#include <gtest/gtest.h>

namespace sorvex {
namespace {

// Builds a made-up player in memory and checks the report that PlayerInfoText writes about it, in
// English and, converted back to UTF-8, in Japanese. InstalledPlayer() fills the PlayerInfo that
// both tests start from, so a value changed there must be changed in the expected lines too. The
// first test looks for each line anywhere in the report, whatever its place. The second replaces
// the folders and backups, and compares everything from the backups' heading to the end.
constexpr char Hash[] = "4b4d5bc0609aa76e44d4775bf10df2b18daa8c91f94474701f195f28f72e55c6";

// An installed player whose file system was mounted once and not unmounted, with one backup.
PlayerInfo InstalledPlayer() {
    PlayerInfo info;
    info.Path = "/dev/sdz";
    // 96 * 1048576, so that the report's size in MiB comes out as 96.0.
    info.DiskLength = 100663296;
    // The three used entries meet without a gap, though not in table order: 63 + 16002 = 16065,
    // 16065 + 64260 = 80325, and 80325 + 116283 = 196608 sectors, which at 512 bytes each are the
    // 100663296 bytes of the disk.
    info.Table = {PartitionEntry{0, 0x00, 63, 16002}, PartitionEntry{0, 0x0b, 80325, 116283},
                  PartitionEntry{0, 0x83, 16065, 64260}, PartitionEntry{}};
    info.Firmware = FirmwareKind::ThisInstallers;
    ImageEntry ownSystem{};
    ownSystem.vers = 0x00010203;
    ownSystem.len = 1067376;
    info.OwnSystem = ownSystem;
    info.Kernel = KernelInfo{32776, Hash};
    info.Loader = LoaderInfo{2136, false};
    ExtSuperblock superblock;
    // The reported size is this count times 1024: 32128 * 1024 = 32899072 bytes, just inside the
    // partition's 64260 * 512 = 32901120.
    superblock.BlockCount = 32128;
    superblock.MountTime = 1709296496;
    superblock.Uuid = {0x0c, 0x9e, 0x2b, 0x3a, 0x7d, 0x41, 0x4f, 0x6e,
                       0x8a, 0x25, 0x91, 0xb3, 0xc4, 0xd5, 0xe6, 0xf7};
    // The hex escape ends at the bracket, so the name holds one control byte and printable text
    // after it; only that byte becomes a question mark in the report.
    superblock.VolumeName = "root\x1b[2J";
    // Partitions are numbered from one: 3 is the entry at index 2 of the table, the one of type
    // 0x83.
    info.LinuxPartition = LinuxPartitionInfo{3, superblock};
    // The date is the same second as the mount time above, so both print as 2024-03-01 12:34:56
    // UTC.
    info.Backups = {KeptBackup{"/var/lib/b.sorvex-backup",
                               BackupIdentity{.DiskLength = 100663296, .Date = 1709296496}}};
    return info;
}

TEST(PlayerInfoText, SaysEachFactInEnglishAndInJapanese) {
    struct Expected {
        const char* english;
        // Null where both languages print the same line, as for the UUID.
        const char* japanese;
    };
    const Expected lines[] = {
        {"Player: /dev/sdz\n", "プレーヤー: /dev/sdz\n"},
        {"Disk: 100663296 bytes (96.0 MiB)\n", "ディスク: 100663296 バイト (96.0 MiB)\n"},
        {"  3: type 0x83, first sector 16065, sectors 64260\n",
         "  3: 種類 0x83, 開始セクター 16065, セクター数 64260\n"},
        {"Firmware: this installer's\n", "ファームウェア: このインストーラーのもの\n"},
        {"  The player's own system: version 0x00010203, 1067376 bytes\n",
         "  プレーヤー自身のシステム: バージョン 0x00010203, 1067376 バイト\n"},
        {"  Kernel: 32776 bytes, SHA-256 "
         "4b4d5bc0609aa76e44d4775bf10df2b18daa8c91f94474701f195f28f72e55c6\n",
         "  カーネル: 32776 バイト, SHA-256 "
         "4b4d5bc0609aa76e44d4775bf10df2b18daa8c91f94474701f195f28f72e55c6\n"},
        {"  Loader: 2136 bytes, not the one this installer carries\n",
         "  ローダー: 2136 バイト, このインストーラーのものではない\n"},
        {"Linux partition 3:\n", "Linux パーティション 3:\n"},
        // A label's control bytes are never passed to the terminal.
        {"  Label: root?[2J\n", "  ラベル: root?[2J\n"},
        {"  UUID: 0c9e2b3a-7d41-4f6e-8a25-91b3c4d5e6f7\n", nullptr},
        {"  Size: 32899072 bytes\n", "  サイズ: 32899072 バイト\n"},
        {"  Last mounted: 2024-03-01 12:34:56 UTC\n", "  最終マウント: 2024-03-01 12:34:56 UTC\n"},
        {"  State: not cleanly unmounted\n", "  状態: 正常にアンマウントされていない\n"},
        {"Backups of this player:\n  /var/lib/b.sorvex-backup (2024-03-01 12:34:56 UTC, its own "
         "firmware)\n",
         "このプレーヤーのバックアップ:\n  /var/lib/b.sorvex-backup (2024-03-01 12:34:56 UTC, "
         "プレーヤー自身のファームウェア)\n"},
    };
    const PlayerInfo info = InstalledPlayer();
    const std::string english = PlayerInfoText(info, false);
    const std::string japanese = ShiftJisToUtf8(PlayerInfoText(info, true));
    for (const Expected& line : lines) {
        EXPECT_NE(english.find(line.english), std::string::npos) << line.english << english;
        const std::string inJapanese = line.japanese ? line.japanese : line.english;
        EXPECT_NE(japanese.find(inJapanese), std::string::npos) << inJapanese << japanese;
    }
    // These bytes are U+FFFD, the mark for a byte that could not be decoded. The searches above
    // would miss one in a line they do not ask for.
    EXPECT_EQ(japanese.find("\xef\xbf\xbd"), std::string::npos) << "not Shift-JIS:\n" << japanese;
}

// Each folder read that could not be listed is named on the backups' first line, and hides
// nothing that another folder holds; one that is not there yet only holds no backup.
TEST(PlayerInfoText, NamesAFolderThatCouldNotBeListedBesideTheOthersBackups) {
    const BackupFolderState missing{.Problem = BackupFolderProblem::Missing,
                                    .Folder = "/home/u/backups",
                                    .Where = "/home/u/backups"};
    const BackupFolderState denied{.Problem = BackupFolderProblem::Unreadable,
                                   .Folder = "/var/lib/backups",
                                   .Where = "/var/lib/backups",
                                   .Error = platform::OpenError::Denied};
    // No problem is set, which stands for a folder that was read.
    const BackupFolderState listed{.Folder = "/home/u/backups"};
    const KeptBackup users{"/home/u/backups/b.sorvex-backup",
                           BackupIdentity{.DiskLength = 100663296, .Date = 1709296496}};
    const std::string deniedText =
        "the backups' folder /var/lib/backups cannot be read (permission denied)";
    struct Case {
        const char* name;
        std::vector<BackupFolderState> folders;
        std::vector<KeptBackup> backups;
        std::string expected;
    };
    const Case cases[] = {
        {"none kept yet", {missing, missing}, {}, "Backups of this player: none\n"},
        {"the only folder unreadable",
         {denied},
         {},
         "Backups of this player: " + deniedText + "\n"},
        {"the user's listed, the system's unreadable",
         {listed, denied},
         {users},
         "Backups of this player: " + deniedText +
             "\n  /home/u/backups/b.sorvex-backup (2024-03-01 12:34:56 UTC, its own firmware)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerInfo info = InstalledPlayer();
        info.BackupFolders = c.folders;
        info.Backups = c.backups;
        const std::string text = PlayerInfoText(info, false);
        // Taking the rest of the report makes the comparison exact: an extra line after the
        // backups fails it. Without the heading, find gives npos and substr throws, which fails
        // the test as well.
        EXPECT_EQ(text.substr(text.find("Backups of this player:")), c.expected);
    }
}

} // namespace
} // namespace sorvex
