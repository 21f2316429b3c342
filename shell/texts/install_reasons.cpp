// One reason per cause, with the subject (a partition, a directory, a file), the detail (a mount
// point, the tool's own message) and the byte position where they exist. The Japanese fragments
// are written byte by byte so that the source file's own encoding cannot change them; each is
// given in a comment as it reads. Paths, numbers and the tool's message stay as they are.
#include "shell/texts/install_reasons.h"

#include "shell/texts/console_system.h"
#include "shell/texts/texts.h"

namespace sorvex {

namespace {

// アイポッドが取り外されました
constexpr char JapaneseGone[] = "\x83\x41\x83\x43\x83\x7c\x83\x62\x83\x68\x82\xaa\x8e\xe6\x82\xe8"
                                "\x8a\x4f\x82\xb3\x82\xea\x82\xdc\x82\xb5\x82\xbd";
// アイポッドを読み書きする権限がありません
constexpr char JapaneseNoRights[] = "\x83\x41\x83\x43\x83\x7c\x83\x62\x83\x68\x82\xf0\x93\xc7\x82"
                                    "\xdd\x8f\x91\x82\xab\x82\xb7\x82\xe9\x8c\xa0\x8c\xc0\x82\xaa"
                                    "\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1";
// アイポッドを開くことが許可されませんでした
constexpr char JapaneseNotAuthorized[] =
    "\x83\x41\x83\x43\x83\x7c\x83\x62\x83\x68\x82\xf0\x8a\x4a\x82\xad\x82\xb1\x82\xc6"
    "\x82\xaa\x8b\x96\x89\xc2\x82\xb3\x82\xea\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5"
    "\x82\xbd";
// アイポッドは使用中です:
constexpr char JapaneseInUse[] = "\x83\x41\x83\x43\x83\x7c\x83\x62\x83\x68\x82\xcd\x8e\x67\x97\x70"
                                 "\x92\x86\x82\xc5\x82\xb7: ";
// が次の場所にマウントされています:
constexpr char JapaneseMountedOn[] = " \x82\xaa\x8e\x9f\x82\xcc\x8f\xea\x8f\x8a\x82\xc9\x83\x7d\x83"
                                     "\x45\x83\x93\x83\x67\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc"
                                     "\x82\xb7: ";
// 。先にアンマウントするか取り出してください
constexpr char JapaneseUnmountFirst[] = "\x81\x42\x90\xe6\x82\xc9\x83\x41\x83\x93\x83\x7d\x83\x45"
                                        "\x83\x93\x83\x67\x82\xb7\x82\xe9\x82\xa9\x8e\xe6\x82\xe8"
                                        "\x8f\x6f\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2";
// を他のプログラムが使っています。先に閉じるか、アンマウントまたは取り出してください
constexpr char JapaneseHeld[] = " \x82\xf0\x91\xbc\x82\xcc\x83\x76\x83\x8d\x83\x4f\x83\x89\x83\x80"
                                "\x82\xaa\x8e\x67\x82\xc1\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81\x42"
                                "\x90\xe6\x82\xc9\x95\xc2\x82\xb6\x82\xe9\x82\xa9\x81\x41\x83\x41"
                                "\x83\x93\x83\x7d\x83\x45\x83\x93\x83\x67\x82\xdc\x82\xbd\x82\xcd"
                                "\x8e\xe6\x82\xe8\x8f\x6f\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3"
                                "\x82\xa2";
// 確認したときからアイポッドが変わりました
constexpr char JapaneseChanged[] = "\x8a\x6d\x94\x46\x82\xb5\x82\xbd\x82\xc6\x82\xab\x82\xa9\x82"
                                   "\xe7\x83\x41\x83\x43\x83\x7c\x83\x62\x83\x68\x82\xaa\x95\xcf"
                                   "\x82\xed\x82\xe8\x82\xdc\x82\xb5\x82\xbd";
// 作業ファイルの空き容量が足りません:
constexpr char JapaneseNoSpace[] = "\x8d\xec\x8b\xc6\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcc\x8b"
                                   "\xf3\x82\xab\x97\x65\x97\xca\x82\xaa\x91\xab\x82\xe8\x82\xdc"
                                   "\x82\xb9\x82\xf1: ";
// MiB 必要です
constexpr char JapaneseNeeded[] = " MiB \x95\x4b\x97\x76\x82\xc5\x82\xb7";
// 作業ファイルを書き込めませんでした
constexpr char JapaneseWorkFiles[] = "\x8d\xec\x8b\xc6\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x8f"
                                     "\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x82\xc5"
                                     "\x82\xb5\x82\xbd";
// アイポッドを読み込めませんでした
constexpr char JapaneseUnreadable[] = "\x83\x41\x83\x43\x83\x7c\x83\x62\x83\x68\x82\xf0\x93\xc7\x82"
                                      "\xdd\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5"
                                      "\x82\xbd";
// アイポッドに書き込んだ内容を読み返すと違っていました
constexpr char JapaneseReadBackDiffers[] =
    "\x83\x41\x83\x43\x83\x7c\x83\x62\x83\x68\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xf1\x82\xbe"
    "\x93\xe0\x97\x65\x82\xf0\x93\xc7\x82\xdd\x95\xd4\x82\xb7\x82\xc6\x88\xe1\x82\xc1\x82\xc4"
    "\x82\xa2\x82\xdc\x82\xb5\x82\xbd";
// アイポッドのバックアップを保存できませんでした
constexpr char JapaneseBackupFailed[] =
    "\x83\x41\x83\x43\x83\x7c\x83\x62\x83\x68\x82\xcc\x83\x6f\x83\x62\x83\x4e\x83\x41\x83\x62"
    "\x83\x76\x82\xf0\x95\xdb\x91\xb6\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5"
    "\x82\xbd";
// このアイポッドのバックアップが見つかりません
constexpr char JapaneseNoBackup[] =
    "\x82\xb1\x82\xcc\x83\x41\x83\x43\x83\x7c\x83\x62\x83\x68\x82\xcc\x83\x6f\x83\x62\x83\x4e"
    "\x83\x41\x83\x62\x83\x76\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1";
// バックアップを使えません
constexpr char JapaneseBackupUnusable[] =
    "\x83\x6f\x83\x62\x83\x4e\x83\x41\x83\x62\x83\x76\x82\xf0\x8e\x67\x82\xa6\x82\xdc\x82\xb9"
    "\x82\xf1";
// バックアップの書き戻しに失敗しました
constexpr char JapaneseRestoreWriteFailed[] =
    "\x83\x6f\x83\x62\x83\x4e\x83\x41\x83\x62\x83\x76\x82\xcc\x8f\x91\x82\xab\x96\xdf\x82\xb5"
    "\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
// バイト
constexpr char JapaneseByte[] = "\x83\x6f\x83\x43\x83\x67 ";
// アイポッドのパーティションテーブルが新しい配置に合いません
constexpr char JapaneseDoesNotFit[] = "\x83\x41\x83\x43\x83\x7c\x83\x62\x83\x68\x82\xcc\x83\x70\x81"
                                      "\x5b\x83\x65\x83\x42\x83\x56\x83\x87\x83\x93\x83\x65\x81\x5b"
                                      "\x83\x75\x83\x8b\x82\xaa\x90\x56\x82\xb5\x82\xa2\x94\x7a\x92"
                                      "\x75\x82\xc9\x8d\x87\x82\xa2\x82\xdc\x82\xb9\x82\xf1";
// アイポッド自身のシステムが壊れています
constexpr char JapanesePlayerDamaged[] = "\x83\x41\x83\x43\x83\x7c\x83\x62\x83\x68\x8e\xa9\x90"
                                         "\x67\x82\xcc\x83\x56\x83\x58\x83\x65\x83\x80\x82\xaa"
                                         "\x89\xf3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7";
// インストールが途中で止まったアイポッドです。元のファームウェアのバックアップが見つかりません
constexpr char JapaneseUnfinishedInstall[] =
    "\x83\x43\x83\x93\x83\x58\x83\x67\x81\x5b\x83\x8b\x82\xaa\x93\x72\x92\x86\x82\xc5\x8e\x7e"
    "\x82\xdc\x82\xc1\x82\xbd\x83\x41\x83\x43\x83\x7c\x83\x62\x83\x68\x82\xc5\x82\xb7\x81\x42"
    "\x8c\xb3\x82\xcc\x83\x74\x83\x40\x81\x5b\x83\x80\x83\x45\x83\x46\x83\x41\x82\xcc\x83\x6f"
    "\x83\x62\x83\x4e\x83\x41\x83\x62\x83\x76\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc"
    "\x82\xb9\x82\xf1";
// インストーラーのファイルが壊れています。ダウンロードし直してください
constexpr char JapaneseInstallerDamaged[] =
    "\x83\x43\x83\x93\x83\x58\x83\x67\x81\x5b\x83\x89\x81\x5b\x82\xcc\x83\x74\x83\x40\x83"
    "\x43\x83\x8b\x82\xaa\x89\xf3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81\x42\x83\x5f"
    "\x83\x45\x83\x93\x83\x8d\x81\x5b\x83\x68\x82\xb5\x92\xbc\x82\xb5\x82\xc4\x82\xad\x82"
    "\xbe\x82\xb3\x82\xa2";
// インストーラーのファイルを読み込めませんでした
constexpr char JapaneseInstallerUnreadable[] =
    "\x83\x43\x83\x93\x83\x58\x83\x67\x81\x5b\x83\x89\x81\x5b\x82\xcc\x83\x74\x83\x40\x83\x43\x83"
    "\x8b\x82\xf0\x93\xc7\x82\xdd\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd";
// インストーラーのファイルにルートファイルシステムのイメージがありません
constexpr char JapaneseNoImages[] =
    "\x83\x43\x83\x93\x83\x58\x83\x67\x81\x5b\x83\x89\x81\x5b\x82\xcc\x83\x74\x83\x40\x83\x43\x83"
    "\x8b\x82\xc9\x83\x8b\x81\x5b\x83\x67\x83\x74\x83\x40\x83\x43\x83\x8b\x83\x56\x83\x58\x83\x65"
    "\x83\x80\x82\xcc\x83\x43\x83\x81\x81\x5b\x83\x57\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82"
    "\xf1";
// ファームウェアツールが失敗しました
constexpr char JapaneseToolFailed[] = "\x83\x74\x83\x40\x81\x5b\x83\x80\x83\x45\x83\x46\x83\x41\x83"
                                      "\x63\x81\x5b\x83\x8b\x82\xaa\x8e\xb8\x94\x73\x82\xb5\x82\xdc"
                                      "\x82\xb5\x82\xbd";
// 新しいパーティションテーブルの書き込みに失敗しました
constexpr char JapaneseTableWriteFailed[] =
    "\x90\x56\x82\xb5\x82\xa2\x83\x70\x81\x5b\x83\x65\x83\x42\x83\x56\x83\x87\x83\x93\x83\x65\x81"
    "\x5b\x83\x75\x83\x8b\x82\xcc\x8f\x91\x82\xab\x8d\x9e\x82\xdd\x82\xc9\x8e\xb8\x94\x73\x82\xb5"
    "\x82\xdc\x82\xb5\x82\xbd";
// 新しいファームウェアの書き込みに失敗しました
constexpr char JapaneseFirmwareWriteFailed[] =
    "\x90\x56\x82\xb5\x82\xa2\x83\x74\x83\x40\x81\x5b\x83\x80\x83\x45\x83\x46\x83\x41\x82\xcc\x8f"
    "\x91\x82\xab\x8d\x9e\x82\xdd\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
// ルートファイルシステムの書き込みに失敗しました
constexpr char JapaneseRootWriteFailed[] =
    "\x83\x8b\x81\x5b\x83\x67\x83\x74\x83\x40\x83\x43\x83\x8b\x83\x56\x83\x58\x83\x65\x83\x80\x82"
    "\xcc\x8f\x91\x82\xab\x8d\x9e\x82\xdd\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
// インストールを中止しました。アイポッドは変更されていません
constexpr char JapaneseStopped[] =
    "\x83\x43\x83\x93\x83\x58\x83\x67\x81\x5b\x83\x8b\x82\xf0\x92\x86\x8e\x7e\x82\xb5\x82\xdc\x82"
    "\xb5\x82\xbd\x81\x42\x83\x41\x83\x43\x83\x7c\x83\x62\x83\x68\x82\xcd\x95\xcf\x8d\x58\x82\xb3"
    "\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1";
// 復元を中止しました。アイポッドは変更されていません
constexpr char JapaneseRestoreStopped[] =
    "\x95\x9c\x8c\xb3\x82\xf0\x92\x86\x8e\x7e\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42"
    "\x83\x41\x83\x43\x83\x7c\x83\x62\x83\x68\x82\xcd\x95\xcf\x8d\x58\x82\xb3\x82\xea"
    "\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1";

// 複数のアイポッドが接続されています。インストールするアイポッドだけを接続してください
constexpr char JapaneseSeveralPlayers[] =
    "\x95\xa1\x90\x94\x82\xcc\x83\x41\x83\x43\x83\x7c\x83\x62\x83\x68\x82\xaa\x90\xda\x91"
    "\xb1\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81\x42\x83\x43\x83\x93\x83\x58"
    "\x83\x67\x81\x5b\x83\x8b\x82\xb7\x82\xe9\x83\x41\x83\x43\x83\x7c\x83\x62\x83\x68\x82"
    "\xbe\x82\xaf\x82\xf0\x90\xda\x91\xb1\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2";

// アイポッドはMac用にフォーマットされています。先にWindows用の形式で復元してください
constexpr char JapaneseMacFormatted[] =
    "\x83\x41\x83\x43\x83\x7c\x83\x62\x83\x68\x82\xcd\x4d\x61\x63\x97\x70\x82\xc9\x83\x74"
    "\x83\x48\x81\x5b\x83\x7d\x83\x62\x83\x67\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82"
    "\xb7\x81\x42\x90\xe6\x82\xc9\x57\x69\x6e\x64\x6f\x77\x73\x97\x70\x82\xcc\x8c\x60\x8e"
    "\xae\x82\xc5\x95\x9c\x8c\xb3\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2";

// カーネルが大きすぎて、アイポッド自身のシステムと一緒にファームウェアのパーティションに入りません
constexpr char JapaneseKernelTooLarge[] =
    "\x83\x4a\x81\x5b\x83\x6c\x83\x8b\x82\xaa\x91\xe5\x82\xab\x82\xb7\x82\xac\x82\xc4\x81"
    "\x41\x83\x41\x83\x43\x83\x7c\x83\x62\x83\x68\x8e\xa9\x90\x67\x82\xcc\x83\x56\x83\x58"
    "\x83\x65\x83\x80\x82\xc6\x88\xea\x8f\x8f\x82\xc9\x83\x74\x83\x40\x81\x5b\x83\x80\x83"
    "\x45\x83\x46\x83\x41\x82\xcc\x83\x70\x81\x5b\x83\x65\x83\x42\x83\x56\x83\x87\x83\x93"
    "\x82\xc9\x93\xfc\x82\xe8\x82\xdc\x82\xb9\x82\xf1";
// このアイポッドに入るカーネルの大きさ:
constexpr char JapaneseRoomLeft[] =
    "\x82\xb1\x82\xcc\x83\x41\x83\x43\x83\x7c\x83\x62\x83\x68\x82\xc9\x93\xfc\x82\xe9\x83"
    "\x4a\x81\x5b\x83\x6c\x83\x8b\x82\xcc\x91\xe5\x82\xab\x82\xb3\x3a\x20";
// このアイポッドには、残すことのできるこのインストーラーのルートファイルシステムがありません
constexpr char JapaneseNoRootToKeep[] =
    "\x82\xb1\x82\xcc\x83\x41\x83\x43\x83\x7c\x83\x62\x83\x68\x82\xc9\x82\xcd\x81\x41\x8e"
    "\x63\x82\xb7\x82\xb1\x82\xc6\x82\xcc\x82\xc5\x82\xab\x82\xe9\x82\xb1\x82\xcc\x83\x43"
    "\x83\x93\x83\x58\x83\x67\x81\x5b\x83\x89\x81\x5b\x82\xcc\x83\x8b\x81\x5b\x83\x67\x83"
    "\x74\x83\x40\x83\x43\x83\x8b\x83\x56\x83\x58\x83\x65\x83\x80\x82\xaa\x82\xa0\x82\xe8"
    "\x82\xdc\x82\xb9\x82\xf1";

// The result starts with its own space, so a caller appends it directly: "disk2" gives " (disk2)".
// An empty text gives an empty result, so a message without a subject or position shows no stray
// "()".
std::string Bracketed(const std::string& text) {
    return text.empty() ? "" : " (" + text + ")";
}

// A negative position means that none is known and gives nothing, which Bracketed then passes on
// as nothing. Zero is a real position: with "at byte " it gives "at byte 0". The word must end in
// its own space, as none is added before the number.
std::string AtByte(std::int64_t position, const char* byteWord) {
    return position < 0 ? "" : byteWord + std::to_string(position);
}

// Rounds up, so that the space named to the user is not less than what is needed: 1048576 bytes
// give "1", one byte more gives "2", and 0 gives "0". Plain division would say "1" for both of the
// first two.
std::string Mebibytes(std::int64_t bytes) {
    constexpr std::int64_t MiB = 1024 * 1024;
    return std::to_string((bytes + MiB - 1) / MiB);
}

// The writing step names what was being written; the position says where it stopped.
InstallReason WriteFailed(const InstallFailure& failure) {
    InstallReason reason;
    // Only the step decides the text. No operation is passed in, so a step means the same thing
    // whichever run it failed in.
    switch (failure.Step) {
    case InstallStep::WriteBootSector:
        reason = {"Writing the new partition table to the player failed", JapaneseTableWriteFailed};
        break;
    // These six steps share one text, which calls what was being written the backup. The user is
    // told what was being put on the player, not which of the internal steps had been reached.
    case InstallStep::RestoreTable:
    case InstallStep::StageOwnSystem:
    case InstallStep::StartStagedSystem:
    case InstallStep::RestoreFirmwareArea:
    case InstallStep::StartOwnFirmware:
    case InstallStep::RestoreCopyPlace:
        reason = {"Writing the backup to the player failed", JapaneseRestoreWriteFailed};
        break;
    case InstallStep::StageFirmware:
    case InstallStep::StartStagedFirmware:
    case InstallStep::WriteFirmware:
    case InstallStep::StartNewFirmware:
        reason = {"Writing the new firmware to the player failed", JapaneseFirmwareWriteFailed};
        break;
    // A step not listed above is reported as a root filesystem write. With a default here the
    // compiler does not point out a new InstallStep, so one that writes anything else needs its
    // own case.
    default:
        reason = {"Writing the root filesystem to the player failed", JapaneseRootWriteFailed};
        break;
    }
    // Both languages get the same number after their own word, for example " (at byte 4096)" in
    // English. With a negative position neither text grows.
    reason.English += Bracketed(AtByte(failure.Position, "at byte "));
    reason.Japanese += Bracketed(AtByte(failure.Position, JapaneseByte));
    return reason;
}

// What the advice asks the user to run again: the operation that failed.
const char* RunAgain(Operation operation) {
    // The result stands in the middle of a sentence, as in "run the restore again", so it has
    // neither a capital nor a full stop. It points at a string literal, so it needs no freeing.
    return operation == Operation::Restore ? "the restore" : "sorvex-install";
}

// Detail decides between two texts. When it is filled it is the mount point, and the user is told
// to unmount. Subject belongs to the sentence in both texts, so it is used without brackets and
// has to be set for them to read properly.
InstallReason InUse(const InstallFailure& failure) {
    if (!failure.Detail.empty()) {
        return {"The player is in use: " + failure.Subject + " is mounted on " + failure.Detail +
                    ". Unmount or eject it first",
                JapaneseInUse + failure.Subject + JapaneseMountedOn + failure.Detail +
                    JapaneseUnmountFirst};
    }
    // With no mount point, what keeps the player busy is another program's open handle. Closing
    // that program may be enough, so it is offered first, before unmounting or ejecting.
    return {"The player is in use: another program has " + failure.Subject +
                " open. Close it, or unmount or eject it, first",
            JapaneseInUse + failure.Subject + JapaneseHeld};
}

} // namespace

// Maps one cause to one pair of sentences, built from the same failure so that the two languages
// do not contradict each other. Some English texts carry a Detail that the Japanese ones leave
// out. The operation matters only for Stopped; the other causes read alike for an install and a
// restore. The sentences have no final full stop. The switch has no default, so a compiler that
// checks enum switches can name a cause that was added without a text.
InstallReason ReasonFor(const InstallFailure& failure, Operation operation) {
    // Made once, with its leading space and brackets, or empty when the failure names nothing.
    // Cases can therefore append it without a test. Those that need the name as part of the
    // sentence itself take failure.Subject instead.
    const std::string subject = Bracketed(failure.Subject);
    switch (failure.Cause) {
    case FailureCause::NotFound:
        // Without a Subject no player was found at all, and the general texts serve. With one, a
        // particular player is missing, so the message says that it was disconnected and names it.
        if (failure.Subject.empty()) {
            return {EnglishTexts.NotFound, JapaneseTexts.NotFound};
        }
        return {"The player was disconnected" + subject, JapaneseGone + subject};
    case FailureCause::NoRights:
        // As for NotFound, an empty Subject means that there is no particular player to speak of,
        // and the text comes from NotFoundText in each language. Only a named player gets the
        // sentence about reading and writing it.
        if (failure.Subject.empty()) {
            return {NotFoundText(EnglishTexts, true), NotFoundText(JapaneseTexts, true)};
        }
        return {"This user may not read and write the player" + subject,
                JapaneseNoRights + subject};
    case FailureCause::NotAuthorized:
        return {"This user is not authorised to open the player" + subject,
                JapaneseNotAuthorized + subject};
    case FailureCause::InUse:
        return InUse(failure);
    // Detail follows the English colon without a test, so this cause needs it filled; empty, it
    // would leave the sentence ending in ": ". The Japanese text stands without it.
    case FailureCause::Changed:
        return {"The player changed since it was checked" + subject + ": " + failure.Detail,
                JapaneseChanged + subject};
    // Subject is the directory that is short of space, and it sits inside the sentence without
    // brackets. BytesNeeded is shown in whole MiB, rounded up: 300000000 bytes, a little over 286
    // MiB, read as 287.
    case FailureCause::NoSpace:
        return {"There is not enough space for the work files in " + failure.Subject + ": " +
                    Mebibytes(failure.BytesNeeded) + " MiB are needed",
                JapaneseNoSpace + failure.Subject + " " + Mebibytes(failure.BytesNeeded) +
                    JapaneseNeeded};
    case FailureCause::WorkFilesFailed:
        return {"The work files could not be written" + subject, JapaneseWorkFiles + subject};
    // Up to two brackets may follow, the position first and then the subject, as in " (at byte
    // 512) (disk2)". Each drops out by itself when it is not known.
    case FailureCause::PlayerUnreadable:
        return {"The player could not be read" + Bracketed(AtByte(failure.Position, "at byte ")) +
                    subject,
                JapaneseUnreadable + Bracketed(AtByte(failure.Position, JapaneseByte)) + subject};
    // Here and for PlayerDamaged, Detail completes the English sentence after a colon and must not
    // be empty. The Japanese sentences are complete as they stand and take nothing from the
    // failure.
    case FailureCause::PlayerDoesNotFit:
        return {"The player's partition table does not fit the new layout: " + failure.Detail,
                JapaneseDoesNotFit};
    case FailureCause::PlayerDamaged:
        return {"The player's own system cannot be carried over: " + failure.Detail,
                JapanesePlayerDamaged};
    // The braces are needed: without them the later case labels would jump past the initialisation
    // of room, which C++ does not allow.
    case FailureCause::KernelTooLarge: {
        const std::string room = std::to_string(failure.RoomLeft);
        // For this cause BytesNeeded is the length of the kernel itself, not space for work files,
        // and RoomLeft is the largest kernel that fits. Both are given in exact bytes, not MiB,
        // because rounding could make a kernel that is slightly too large look as if it fitted. In
        // Japanese the limit is a second sentence after a full stop. There the word for bytes
        // follows the number, so JapaneseByte, which is made to stand before one, is not used.
        return {"The kernel " + failure.Subject + " (" + std::to_string(failure.BytesNeeded) +
                    " bytes) does not fit in the firmware partition beside the player's own "
                    "system, the loader and the copy that keeps the player able to start while "
                    "it is written: this player has room for a kernel of " +
                    room + " bytes",
                JapaneseKernelTooLarge + subject + "\x81\x42" /* 。 */ + JapaneseRoomLeft + room +
                    " \x83\x6f\x83\x43\x83\x67" /* バイト */};
    }
    // The English text puts the bracketed subject in the middle: "The player (disk2) has no root
    // filesystem". This works because Bracketed adds a space before the bracket and none after it.
    case FailureCause::NoRootToKeep:
        return {"The player" + subject +
                    " has no root filesystem of this installer to keep: its Linux partition is "
                    "written only by a whole installation",
                JapaneseNoRootToKeep + subject};
    // Subject is the folder that was searched for the backup, not the player. The English sentence
    // ends with it, so it has to be set.
    case FailureCause::UnfinishedInstall:
        return {"The player was left by an installation that was cut off, and no backup of its "
                "own firmware, which finishing it needs, is in " +
                    failure.Subject,
                JapaneseUnfinishedInstall + subject};
    // Subject here is the installer's file and not the player. The byte position is given in
    // English only; the Japanese text names just the file.
    case FailureCause::InstallerUnreadable:
        return {"The installer's file could not be read" +
                    Bracketed(AtByte(failure.Position, "at byte ")) + subject,
                JapaneseInstallerUnreadable + subject};
    case FailureCause::InstallerIncomplete:
        return {"The installer's file does not carry both root filesystem images" + subject,
                JapaneseNoImages + subject};
    // Subject names the part of the installer that differs from what was built. The English text
    // has its own brackets around it, so the bare Subject is used there and the bracketed one in
    // Japanese.
    case FailureCause::InstallerDamaged:
        return {"The installer file is damaged (" + failure.Subject +
                    " differs from what was built); download it again",
                JapaneseInstallerDamaged + subject};
    // The tool's own message is put in quotes so that it stands apart from the installer's words,
    // and it is dropped with its colon when empty. Subject "pack" with Detail "bad image" gives:
    // pack: "bad image".
    case FailureCause::ToolFailed: {
        const std::string message =
            failure.Subject + (failure.Detail.empty() ? "" : ": \"" + failure.Detail + "\"");
        // The inner parentheses are needed. Without them the compiler would first try to add two
        // character arrays, which does not compile; with them a std::string is made first, and the
        // Japanese text is put in front of it. BackupFailed does the same.
        return {"The firmware tool failed: " + message, JapaneseToolFailed + (": " + message)};
    }
    // Only Detail is shown, after a colon in both languages. Subject, the place where the backup
    // should have gone, is left to AdviceFor, which names it.
    case FailureCause::BackupFailed:
        return {"The backup of the player could not be kept: " + failure.Detail,
                JapaneseBackupFailed + (": " + failure.Detail)};
    case FailureCause::NoBackup: {
        // Where the folder itself is in the way, the detail says how.
        const std::string how = failure.Detail.empty() ? "" : ": " + failure.Detail;
        // Subject is the folder that was searched. English has it within the sentence and Japanese
        // in brackets, and the optional explanation follows in both.
        return {"No backup of this player was found in " + failure.Subject + how,
                JapaneseNoBackup + subject + how};
    }
    // Subject is the backup file and Detail the rule it breaks or the trouble in reading it. Both
    // languages show Detail, so it must be filled, or both texts end in a bare colon.
    case FailureCause::BackupUnusable:
        return {"The backup " + failure.Subject + " cannot be used: " + failure.Detail,
                JapaneseBackupUnusable + subject + ": " + failure.Detail};
    // The one cause whose text depends on Step as well, which is why it has a function of its own.
    // The subject is not shown for it.
    case FailureCause::WriteFailed:
        return WriteFailed(failure);
    // Position and subject are independent here too, and both languages carry both, in the same
    // order as for PlayerUnreadable.
    case FailureCause::ReadBackDiffers:
        return {"The player did not keep what was written to it" +
                    Bracketed(AtByte(failure.Position, "at byte ")) + subject,
                JapaneseReadBackDiffers + Bracketed(AtByte(failure.Position, JapaneseByte)) +
                    subject};
    // Both texts promise that the player is unchanged. This cause is therefore right only for a
    // run that was stopped before its first write; a stop after that has to be reported under
    // another cause.
    case FailureCause::Stopped:
        if (operation == Operation::Restore) {
            return {"The restore was stopped before anything was written to the player",
                    JapaneseRestoreStopped};
        }
        return {"The installation was stopped before anything was written to the player",
                JapaneseStopped};
    // The English text takes the bracketed subject before its colon, so the sentence also reads
    // well when there is none. The Japanese text is two fixed sentences.
    case FailureCause::SeveralPlayers:
        return {"More than one player is attached" + subject +
                    ": attach only the player to install onto",
                JapaneseSeveralPlayers};
    case FailureCause::MacFormatted:
        return {"The player" + subject +
                    " is formatted for a Mac: restore it in its Windows format first",
                JapaneseMacFormatted + subject};
    }
    // Reached only with a value that is none of the causes above. Both strings are then empty, so
    // a caller would show an empty reason.
    return {};
}

// Gives the step to take after the reason from ReasonFor. Some advice leans on that reason having
// been shown first, as in "Free ... MiB there". Here the operation matters for more causes than in
// ReasonFor, since it decides what to run again. Unlike the reasons, these are whole sentences
// with their full stops. Advice that says nothing was written to the player holds only while its
// cause is raised before the first write, so a new use of such a cause has to respect that.
std::string AdviceFor(const InstallFailure& failure, Operation operation) {
    // Becomes "the restore again" or "sorvex-install again", without a space at either end.
    // RunAgain returns a plain pointer, which cannot be added to a literal, so it is made a
    // std::string first.
    const std::string again = std::string(RunAgain(operation)) + " again";
    switch (failure.Cause) {
    // NotFoundRights begins with its own space and has no full stop. On Linux the result is
    // "Attach the player and run sorvex-install again (as root where udisks2 does not run)."
    case FailureCause::NotFound:
        return "Attach the player and run " + again + NotFoundRights + ".";
    // Unlike NotFoundRights, DiskRights is a bare phrase, so the spaces around "with" belong here.
    // On Windows this gives "Run the restore again with administrator rights." for a restore.
    case FailureCause::NoRights:
        return "Run " + again + " with " + DiskRights + ".";
    case FailureCause::NotAuthorized:
        return "Run " + again +
               " and give the password the system asks for (an administrator's, "
               "unless this user may open disks); nothing was written to the player.";
    // One text serves both forms of the reason that InUse builds: unmounting for a mounted player,
    // closing the program for an open one. Subject is named without brackets and must be set.
    case FailureCause::InUse:
        return "Unmount or eject " + failure.Subject +
               " (or close the program that has it open), then run " + again + ".";
    // If another player has taken the place of the one that was checked, running again could write
    // to the wrong disk. The user is therefore told to look at what is attached before the command
    // is repeated.
    case FailureCause::Changed:
        return std::string("Check that only the player you mean to ") +
               (operation == Operation::Restore ? "put back" : "install onto") +
               " is attached, then run " + again + ".";
    // Uses the same rounding as the reason, so both show the same number. "There" is the directory
    // that only the reason names. The variable is TMPDIR on Linux and TMP on Windows.
    case FailureCause::NoSpace:
        return "Free " + Mebibytes(failure.BytesNeeded) + " MiB there, or set " +
               TemporaryDirectoryVariable + " to a directory with more space, then run " + again +
               ".";
    // Suggests no particular size, because this cause is about a directory that cannot be written,
    // not one that is full. A lack of space has its own cause above.
    case FailureCause::WorkFilesFailed:
        return std::string("Check that the temporary directory can be written, or set ") +
               TemporaryDirectoryVariable + " to another one.";
    // The same for an install and a restore. The recovery mode comes second, since a loose
    // connection is easier to put right than a disk that cannot be read.
    case FailureCause::PlayerUnreadable:
        return "Reconnect the player and try again; if its disk cannot be read, restore the "
               "player with its own recovery mode.";
    // The one cause for which there is nothing to run again or to change: another attempt would
    // meet the same layout.
    case FailureCause::PlayerDoesNotFit:
        return "This player's disk is laid out differently from what the installer expects; "
               "the installer cannot be used on it.";
    // The order matters: the player's own system must be whole before an install can carry it
    // over, so it is put back and seen to start first. The command is spelled out, not taken from
    // again, because the step that follows is an install in either case.
    case FailureCause::PlayerDamaged:
        return "If this installer kept a backup of the player, put it back with sorvex-install "
               "--restore; otherwise restore the player with its own recovery mode. Check that it "
               "starts, then run sorvex-install again.";
    // The limit is the exact RoomLeft that the reason also gives, so the user reads one number in
    // both places and can compare it with the size of a file.
    case FailureCause::KernelTooLarge:
        return "Choose a smaller kernel, one of at most " + std::to_string(failure.RoomLeft) +
               " bytes; nothing was written to the player.";
    case FailureCause::NoRootToKeep:
        return "Run sorvex-install without --keep-root-filesystem, so that the root filesystem "
               "is written too; nothing was written to the player.";
    // The backup must be the one made by the first installation, as it holds the player's own
    // firmware, which finishing needs. The advice therefore points to the folder to name and not
    // to a new backup.
    case FailureCause::UnfinishedInstall:
        return "The player still starts its own system. Set SORVEX_BACKUP_DIR to the folder that "
               "holds the backup the first installation kept (sorvex-install --list-backups shows "
               "a folder's backups), then run sorvex-install again.";
    // Both causes have the same remedy, a fresh download. Unlike the advice for a damaged
    // installer below, this text makes no promise about what was written to the player.
    case FailureCause::InstallerUnreadable:
    case FailureCause::InstallerIncomplete:
        return "The installer's file is damaged or incomplete; download it again.";
    case FailureCause::InstallerDamaged:
        return "Download the installer again; nothing was written to the player.";
    case FailureCause::ToolFailed:
        return "Please report the tool's message with the player's model.";
    // Subject is the place where the backup was to be kept, which the reason does not name. It
    // must be set, or the sentence has a gap after "Check that".
    case FailureCause::BackupFailed:
        return "Check that " + failure.Subject +
               " can be written and has room (or set SORVEX_BACKUP_DIR to another directory), then "
               "run sorvex-install again; nothing was written to the player.";
    // Two ways out: name one file directly, or point the search to another folder. The reason has
    // already said which folder was searched.
    case FailureCause::NoBackup:
        return "Name the backup file (sorvex-install --restore FILE; --list-backups shows them), "
               "or set SORVEX_BACKUP_DIR to where the backups are.";
    case FailureCause::BackupUnusable:
        // Once writing, only a backup that changed or became unreadable since its check is
        // refused; the restore's order still leaves a player that starts.
        if (failure.PlayerWritten) {
            return "The player still starts its own system. Make sure that no program changes the "
                   "backup while it is restored, then run the restore again.";
        }
        // PlayerWritten is false here, which is what lets the text say that nothing was written.
        // The two branches must not be merged, as that sentence would be untrue for a restore that
        // had begun writing.
        return "Choose another backup of this player (sorvex-install --list-backups); nothing was "
               "written to the player.";
    // After a failed restore the remedy is the same restore once more. After a failed install
    // there are two ways, forward by installing again or back by restoring, so the texts differ by
    // more than the command.
    case FailureCause::WriteFailed:
        if (operation == Operation::Restore) {
            return "Reconnect the player and run the restore again; if the player no longer "
                   "starts, restore it with its own recovery mode.";
        }
        return "Reconnect the player and run sorvex-install again, or put it back as it was with "
               "sorvex-install --restore; if the player no longer starts, restore it with its own "
               "recovery mode.";
    // The data went out but came back different, so the path to the disk is changed first, through
    // another port or cable. Only a repeated failure is put down to the disk.
    case FailureCause::ReadBackDiffers:
        return "Reconnect the player, through another port or cable if you can, and run " + again +
               "; if this keeps happening, the player's disk is failing.";
    case FailureCause::Stopped:
        return operation == Operation::Restore
                   ? "Run the restore again when you want to put the player back."
                   : "Run sorvex-install again when you want to install.";
    // Detaching needs no option. The --drive choice is for a user who wants to leave the other
    // players attached.
    case FailureCause::SeveralPlayers:
        return "Detach the other players, or choose one with --drive PATH, then run " + again + ".";
    // The warning that the songs are erased stands before the instruction to run again, so that it
    // is read before anyone acts on the advice.
    case FailureCause::MacFormatted:
        return "The install rewrites the partition table that a player formatted for Windows "
               "carries; restore the player in its Windows format (which erases its songs), "
               "then run " +
               again + ".";
    }
    // Reached only with a value outside the causes above; the empty text then means that there is
    // no advice to show.
    return "";
}

} // namespace sorvex
