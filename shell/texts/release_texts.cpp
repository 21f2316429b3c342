// The Japanese texts are written byte by byte so that the source file's own encoding cannot
// change them; each is given in a comment as it reads.
#include "shell/texts/release_texts.h"

namespace sorvex {

namespace {

// 音楽パーティションがマウントされています。「次へ」をクリックするとアンマウントします
constexpr char JapaneseMusicMounted[] =
    "\x89\xb9\x8a\x79\x83\x70\x81\x5b\x83\x65\x83\x42\x83\x56\x83\x87\x83\x93\x82\xaa\x83"
    "\x7d\x83\x45\x83\x93\x83\x67\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81\x42"
    "\x81\x75\x8e\x9f\x82\xd6\x81\x76\x82\xf0\x83\x4e\x83\x8a\x83\x62\x83\x4e\x82\xb7\x82"
    "\xe9\x82\xc6\x83\x41\x83\x93\x83\x7d\x83\x45\x83\x93\x83\x67\x82\xb5\x82\xdc\x82\xb7";
// インストール前の状態に戻すには「復元」をクリック
constexpr char JapaneseRestoreOffered[] =
    "\x83\x43\x83\x93\x83\x58\x83\x67\x81\x5b\x83\x8b\x91\x4f\x82\xcc\x8f\xf3\x91\xd4"
    "\x82\xc9\x96\xdf\x82\xb7\x82\xc9\x82\xcd\x81\x75\x95\x9c\x8c\xb3\x81\x76\x82\xf0"
    "\x83\x4e\x83\x8a\x83\x62\x83\x4e";
// アイポッドを取り外せます
constexpr char JapaneseUnplug[] =
    "\x83\x41\x83\x43\x83\x7c\x83\x62\x83\x68\x82\xf0\x8e\xe6\x82\xe8\x8a\x4f\x82\xb9\x82"
    "\xdc\x82\xb7";
// アイポッドを取り出せませんでした。取り外す前に取り出してください
constexpr char JapaneseNotEjected[] =
    "\x83\x41\x83\x43\x83\x7c\x83\x62\x83\x68\x82\xf0\x8e\xe6\x82\xe8\x8f\x6f\x82\xb9\x82"
    "\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42\x8e\xe6\x82\xe8\x8a\x4f\x82\xb7"
    "\x91\x4f\x82\xc9\x8e\xe6\x82\xe8\x8f\x6f\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82"
    "\xa2";
// 新しいパーティションを使うには、アイポッドを一度取り外してから接続し直してください
constexpr char JapaneseReplug[] =
    "\x90\x56\x82\xb5\x82\xa2\x83\x70\x81\x5b\x83\x65\x83\x42\x83\x56\x83\x87\x83\x93\x82"
    "\xf0\x8e\x67\x82\xa4\x82\xc9\x82\xcd\x81\x41\x83\x41\x83\x43\x83\x7c\x83\x62\x83\x68"
    "\x82\xf0\x88\xea\x93\x78\x8e\xe6\x82\xe8\x8a\x4f\x82\xb5\x82\xc4\x82\xa9\x82\xe7\x90"
    "\xda\x91\xb1\x82\xb5\x92\xbc\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2";

// Adds one line to both languages in the same call, so the English and Japanese reports stay in
// step. The line break goes in front of every line but the first: two calls give the first text, a
// break and the second text with nothing after it, and a report that got no line stays an empty
// string.
void AddLine(InstallReason& lines, const std::string& english, const std::string& japanese) {
    lines.English += (lines.English.empty() ? "" : "\n") + english;
    lines.Japanese += (lines.Japanese.empty() ? "" : "\n") + japanese;
}

// アイポッドのバックアップの保存先:
constexpr char JapaneseBackupKept[] =
    "\x83\x41\x83\x43\x83\x7c\x83\x62\x83\x68\x82\xcc\x83\x6f\x83\x62\x83\x4e\x83\x41\x83\x62"
    "\x83\x76\x82\xcc\x95\xdb\x91\xb6\x90\xe6\x3a\x20";

} // namespace

// The notice quotes the button's name in both languages, so its words have to change together with
// NextButton in the window's text tables; otherwise it would point the user to a button that is
// not there.
InstallReason MountedNotice() {
    return {"The music partition is mounted: it is unmounted when you click \"Next\"",
            JapaneseMusicMounted};
}

InstallReason RestoreNotice() {
    return {"Click \"Restore\" to put the player back as it was before the installation",
            JapaneseRestoreOffered};
}

// The two checks are independent, so the result can hold no line, either one or both, the replug
// line first. An eject state other than Ejected and Failed adds nothing, which with TableSeen set
// leaves both strings empty.
InstallReason AfterInstall(const PlayerRelease& release) {
    InstallReason lines;
    if (!release.TableSeen) {
        AddLine(lines, "Unplug the player and plug it in again to use its new partitions",
                JapaneseReplug);
    }
    if (release.Eject == EjectState::Ejected) {
        AddLine(lines, "You can unplug the player now", JapaneseUnplug);
    } else if (release.Eject == EjectState::Failed) {
        // The cause in EjectError goes into the English line only; the Japanese line gives the
        // failure and the advice without it.
        AddLine(lines,
                "The player could not be ejected (" + release.EjectError +
                    "); eject it before you unplug it",
                JapaneseNotEjected);
    }
    return lines;
}

InstallReason BackupKept(const std::string& backupPath) {
    // Cuts at the last separator of either kind and drops it: "/home/u/backup.img" gives
    // "/home/u". Without a separator find_last_of returns npos, and substr then keeps the whole
    // path.
    const std::string directory = backupPath.substr(0, backupPath.find_last_of("/\\"));
    return {"The player's backup is kept in " + directory, JapaneseBackupKept + directory};
}

} // namespace sorvex
