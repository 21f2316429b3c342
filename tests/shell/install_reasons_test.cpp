// The reason for every cause of a failed install or restore, as the console prints it and the
// window's label shows it: English letter for letter, Japanese as Shift-JIS that reads exactly as
// it should, each with the partition, directory, file, mount point, tool message or byte position
// it is about; and the console's advice for each, which after a restore runs the restore again.
#include "shell/texts/install_reasons.h"
#include "shell/texts/release_texts.h"
#include "ui/shift_jis.h"

#include <gtest/gtest.h>

namespace sorvex {
namespace {

// Each system has its own words for the rights that raw disks need and for the variable that names
// the work files' folder.
#ifdef _WIN32
#define WITH_DISK_RIGHTS "with administrator rights"
// A string literal rather than a variable, because the table joins it to its neighbours at compile
// time: "set " TEMPORARY_VARIABLE becomes "set TMP" in this branch and "set TMPDIR" in the other.
// The rows for NoSpace and WorkFilesFailed look for the result in the advice.
#define TEMPORARY_VARIABLE "TMP"
#else
// Neither a space nor a full stop belongs inside this literal. Two rows search for it as it
// stands, and the NoRights row for a restore builds a whole sentence around it, adding the space
// before and the full stop after, so an extra character here would break that match.
#define WITH_DISK_RIGHTS "with root rights"
#define TEMPORARY_VARIABLE "TMPDIR"
#endif

// One row of the table below. The rows fill the members by position, so reordering them would
// silently swap the two languages and the advice, which share a type. The operation comes last
// because it has a default, which lets the rows for an install leave it out.
struct Case {
    InstallFailure failure;
    // Compared whole, line breaks included, and also used to name the row when a check fails.
    const char* english;
    // Written in the encoding of this source file so that it can be read here. The test converts
    // the Shift-JIS text to UTF-8 before it compares the two. It need not carry everything the
    // English does: for Changed, the detail of what changed is expected in English only.
    const char* japanese;
    // Looked up with find, so an empty string would match whatever the advice says and the row
    // would check nothing about it. Choose a part that sets this advice apart from the others.
    const char* advice; // a part of it
    // Passed to both ReasonFor and AdviceFor. A row about a restore has to name it, or the row is
    // checked against the words for an install.
    Operation operation = Operation::Install;
};

// Builds a failure inside a table row, with defaults for what the row is not about. The default
// position is -1 and not 0, because 0 is a real position: the row for WriteBootSector expects "(at
// byte 0)", while rows left at -1 expect no byte position at all.
InstallFailure Failure(FailureCause cause, std::string subject = "", std::string detail = "",
                       std::int64_t position = -1, InstallStep step = InstallStep::HoldPlayer) {
    // The members not set below, such as BytesNeeded, RoomLeft and PlayerWritten, keep what the
    // type gives them. The helpers that follow fill them in for the causes that need them.
    InstallFailure failure;
    failure.Cause = cause;
    // What the text is about. Mostly a path, but also a phrase such as "the Linux kernel" or a
    // list such as "/dev/sdb, /dev/sdc". Its absence can change the sentence: NotFound without it
    // reads "iPod is not found", and with /dev/sdb it reads that the player was disconnected.
    failure.Subject = std::move(subject);
    // For InUse this is the mount point, and it decides the sentence: with /media/user/IPOD the
    // partition "is mounted on" it, and without a detail "another program has /dev/sdb2 open".
    failure.Detail = std::move(detail);
    failure.Position = position;
    // For WriteFailed after an install the step chooses the words: WriteBootSector gives the
    // partition table, WriteFirmware and StageFirmware both give the new firmware, and
    // WriteRootImage gives the root filesystem. After a restore the row expects "Writing the
    // backup" instead.
    failure.Step = step;
    return failure;
}

// The failure as it ends a run that had written to the player.
InstallFailure Written(InstallFailure failure) {
    // The failure is taken by value, so this can wrap a temporary within a table row. The
    // BackupUnusable row uses it, and expects advice that first says the player still starts its
    // own system.
    failure.PlayerWritten = true;
    return failure;
}

// The room is a parameter because the row expects the same number in three places: the English
// reason, the Japanese reason and the advice ("at most 3133439 bytes").
InstallFailure KernelTooLarge(std::int64_t room) {
    InstallFailure failure = Failure(FailureCause::KernelTooLarge, "/home/me/Image");
    // 7 * 1024 * 1024 bytes, more than the 3133439 the table passes as room, as this cause
    // implies. Only the English text is expected to show it; the Japanese one gives the room
    // alone.
    failure.BytesNeeded = 7340032;
    failure.RoomLeft = room;
    return failure;
}

InstallFailure NoSpace() {
    InstallFailure failure = Failure(FailureCause::NoSpace, "/tmp/sorvex-abc/");
    // One byte over 25 MiB, to pin the rounding: 26214401 bytes must be shown as 26 MiB. Rounding
    // down or to the nearest would show 25, which is less than is needed.
    failure.BytesNeeded = 25 * 1024 * 1024 + 1;
    return failure;
}

// The table is all that the first test walks, so a new cause, or a new wording for an old one, is
// covered once it has a row here. A cause has several rows where its subject, detail, step or
// operation changes the words.
const Case Cases[] = {
    {Failure(FailureCause::NotFound), "iPod is not found", "アイポッドが見つかりません",
     "Attach the player"},
    {Failure(FailureCause::NotFound, "/dev/sdb"), "The player was disconnected (/dev/sdb)",
     "アイポッドが取り外されました (/dev/sdb)", "Attach the player"},
    {Failure(FailureCause::NoRights), "iPod is not found\nRun the installer as administrator",
     "アイポッドが見つかりません\n管理者として実行してください", WITH_DISK_RIGHTS},
    {Failure(FailureCause::NoRights, "/dev/sdb"),
     "This user may not read and write the player (/dev/sdb)",
     "アイポッドを読み書きする権限がありません (/dev/sdb)", WITH_DISK_RIGHTS},
    // polkit refused udisks2's open: in detection (no path yet) and in the hold.
    {Failure(FailureCause::NotAuthorized), "This user is not authorised to open the player",
     "アイポッドを開くことが許可されませんでした",
     "Run sorvex-install again and give the password the system asks for"},
    {Failure(FailureCause::NotAuthorized, "/dev/sdb"),
     "This user is not authorised to open the player (/dev/sdb)",
     "アイポッドを開くことが許可されませんでした (/dev/sdb)",
     "Run the restore again and give the password the system asks for", Operation::Restore},
    {Failure(FailureCause::InUse, "/dev/sdb2", "/media/user/IPOD"),
     "The player is in use: /dev/sdb2 is mounted on /media/user/IPOD. Unmount or eject it first",
     "アイポッドは使用中です: /dev/sdb2 が次の場所にマウントされています: /media/user/IPOD。"
     "先にアンマウントするか取り出してください",
     "Unmount or eject /dev/sdb2"},
    {Failure(FailureCause::InUse, "/dev/sdb2"),
     "The player is in use: another program has /dev/sdb2 open. Close it, or unmount or eject "
     "it, first",
     "アイポッドは使用中です: /dev/sdb2 を他のプログラムが使っています。先に閉じるか、"
     "アンマウントまたは取り出してください",
     "Unmount or eject /dev/sdb2"},
    {Failure(FailureCause::Changed, "/dev/sdb", "another disk is now where the player was found"),
     "The player changed since it was checked (/dev/sdb): another disk is now where the player "
     "was found",
     "確認したときからアイポッドが変わりました (/dev/sdb)", "only the player you mean"},
    {NoSpace(),
     "There is not enough space for the work files in /tmp/sorvex-abc/: 26 MiB are needed",
     "作業ファイルの空き容量が足りません: /tmp/sorvex-abc/ 26 MiB 必要です",
     "set " TEMPORARY_VARIABLE},
    {Failure(FailureCause::WorkFilesFailed, "/tmp/sorvex-abc/tmpX"),
     "The work files could not be written (/tmp/sorvex-abc/tmpX)",
     "作業ファイルを書き込めませんでした (/tmp/sorvex-abc/tmpX)", "set " TEMPORARY_VARIABLE},
    {Failure(FailureCause::PlayerUnreadable, "/dev/sdb", "", 65536),
     "The player could not be read (at byte 65536) (/dev/sdb)",
     "アイポッドを読み込めませんでした (バイト 65536) (/dev/sdb)", "recovery mode"},
    {Failure(FailureCause::PlayerDoesNotFit, "/dev/sdb",
             "The player's firmware partition does not start at sector 63."),
     "The player's partition table does not fit the new layout: The player's firmware partition "
     "does not start at sector 63.",
     "アイポッドのパーティションテーブルが新しい配置に合いません", "cannot be used on it"},
    {Failure(FailureCause::PlayerDamaged, "/dev/sdb",
             "The player's own system is damaged: its checksum does not match."),
     "The player's own system cannot be carried over: The player's own system is damaged: its "
     "checksum does not match.",
     "アイポッド自身のシステムが壊れています", "recovery mode"},
    {KernelTooLarge(3133439),
     "The kernel /home/me/Image (7340032 bytes) does not fit in the firmware partition beside the "
     "player's own system, the loader and the copy that keeps the player able to start while it is "
     "written: this player has room for a kernel of 3133439 bytes",
     "カーネルが大きすぎて、アイポッド自身のシステムと一緒にファームウェアのパーティションに入り"
     "ません (/home/me/Image)。このアイポッドに入るカーネルの大きさ: 3133439 バイト",
     "at most 3133439 bytes"},
    {Failure(FailureCause::NoRootToKeep, "/dev/sdb"),
     "The player (/dev/sdb) has no root filesystem of this installer to keep: its Linux partition "
     "is written only by a whole installation",
     "このアイポッドには、残すことのできるこのインストーラーのルートファイルシステムがありません "
     "(/dev/sdb)",
     "without --keep-root-filesystem"},
    {Failure(FailureCause::UnfinishedInstall, "/var/lib/sorvex-installer/backups"),
     "The player was left by an installation that was cut off, and no backup of its own firmware, "
     "which finishing it needs, is in /var/lib/sorvex-installer/backups",
     "インストールが途中で止まったアイポッドです。元のファームウェアのバックアップが見つかりません "
     "(/var/lib/sorvex-installer/backups)",
     "SORVEX_BACKUP_DIR"},
    {Failure(FailureCause::InstallerUnreadable, "/usr/bin/sorvex-install"),
     "The installer's file could not be read (/usr/bin/sorvex-install)",
     "インストーラーのファイルを読み込めませんでした (/usr/bin/sorvex-install)", "download it"},
    {Failure(FailureCause::InstallerIncomplete, "/usr/bin/sorvex-install"),
     "The installer's file does not carry both root filesystem images (/usr/bin/sorvex-install)",
     "インストーラーのファイルにルートファイルシステムのイメージがありません "
     "(/usr/bin/sorvex-install)",
     "download it"},
    {Failure(FailureCause::InstallerDamaged, "the Linux kernel"),
     "The installer file is damaged (the Linux kernel differs from what was built); download it "
     "again",
     "インストーラーのファイルが壊れています。ダウンロードし直してください (the Linux kernel)",
     "Download the installer again"},
    {Failure(FailureCause::ToolFailed, "the tool ended with exit status 1",
             "fread failed: Success"),
     "The firmware tool failed: the tool ended with exit status 1: \"fread failed: Success\"",
     "ファームウェアツールが失敗しました: the tool ended with exit status 1: \"fread failed: "
     "Success\"",
     "report the tool's message"},
    {Failure(FailureCause::WriteFailed, "/dev/sdb", "", 0, InstallStep::WriteBootSector),
     "Writing the new partition table to the player failed (at byte 0)",
     "新しいパーティションテーブルの書き込みに失敗しました (バイト 0)", "recovery mode"},
    {Failure(FailureCause::WriteFailed, "/dev/sdb", "", 65792, InstallStep::WriteFirmware),
     "Writing the new firmware to the player failed (at byte 65792)",
     "新しいファームウェアの書き込みに失敗しました (バイト 65792)", "recovery mode"},
    {Failure(FailureCause::WriteFailed, "/dev/sdb", "", 8225280, InstallStep::StageFirmware),
     "Writing the new firmware to the player failed (at byte 8225280)",
     "新しいファームウェアの書き込みに失敗しました (バイト 8225280)", "recovery mode"},
    {Failure(FailureCause::WriteFailed, "/dev/sdb", "", 8225280, InstallStep::WriteRootImage),
     "Writing the root filesystem to the player failed (at byte 8225280)",
     "ルートファイルシステムの書き込みに失敗しました (バイト 8225280)", "recovery mode"},
    {Failure(FailureCause::ReadBackDiffers, "/dev/sdb", "", 49152, InstallStep::WriteFirmware),
     "The player did not keep what was written to it (at byte 49152) (/dev/sdb)",
     "アイポッドに書き込んだ内容を読み返すと違っていました (バイト 49152) (/dev/sdb)",
     "the player's disk is failing"},
    {Failure(FailureCause::Stopped),
     "The installation was stopped before anything was written to the player",
     "インストールを中止しました。アイポッドは変更されていません", "when you want to install"},
    {Failure(FailureCause::SeveralPlayers, "/dev/sdb, /dev/sdc"),
     "More than one player is attached (/dev/sdb, /dev/sdc): attach only the player to install "
     "onto",
     "複数のアイポッドが接続されています。インストールするアイポッドだけを接続してください",
     "choose one with --drive PATH"},
    // A restore without a file, whose backups' folder is in the way.
    {Failure(FailureCause::NoBackup, "/var/lib/sorvex-installer/backups",
             "the backups' folder /var/lib/sorvex-installer/backups is a link to /gone, which does "
             "not exist"),
     "No backup of this player was found in /var/lib/sorvex-installer/backups: the backups' "
     "folder /var/lib/sorvex-installer/backups is a link to /gone, which does not exist",
     "このアイポッドのバックアップが見つかりません (/var/lib/sorvex-installer/backups): the "
     "backups' folder /var/lib/sorvex-installer/backups is a link to /gone, which does not exist",
     "SORVEX_BACKUP_DIR", Operation::Restore},
    // The same causes after a restore: what was stopped, and what to run again.
    {Failure(FailureCause::Stopped),
     "The restore was stopped before anything was written to the player",
     "復元を中止しました。アイポッドは変更されていません",
     "Run the restore again when you want to put the player back.", Operation::Restore},
    {Failure(FailureCause::WriteFailed, "/dev/sdb", "", 49664, InstallStep::StartStagedSystem),
     "Writing the backup to the player failed (at byte 49664)",
     "バックアップの書き戻しに失敗しました (バイト 49664)",
     "Reconnect the player and run the restore again; if the player no longer starts, restore it "
     "with its own recovery mode.",
     Operation::Restore},
    {Failure(FailureCause::InUse, "/dev/sdb2"),
     "The player is in use: another program has /dev/sdb2 open. Close it, or unmount or eject "
     "it, first",
     "アイポッドは使用中です: /dev/sdb2 を他のプログラムが使っています。先に閉じるか、"
     "アンマウントまたは取り出してください",
     "(or close the program that has it open), then run the restore again.", Operation::Restore},
    {Failure(FailureCause::Changed, "/dev/sdb", "its first sector changed since it was checked"),
     "The player changed since it was checked (/dev/sdb): its first sector changed since it was "
     "checked",
     "確認したときからアイポッドが変わりました (/dev/sdb)",
     "Check that only the player you mean to put back is attached, then run the restore again.",
     Operation::Restore},
    {Failure(FailureCause::NoRights, "/dev/sdb"),
     "This user may not read and write the player (/dev/sdb)",
     "アイポッドを読み書きする権限がありません (/dev/sdb)",
     "Run the restore again " WITH_DISK_RIGHTS ".", Operation::Restore},
    {Failure(FailureCause::MacFormatted, "/dev/sdb"),
     "The player (/dev/sdb) is formatted for a Mac: restore it in its Windows format first",
     "アイポッドはMac用にフォーマットされています。先にWindows用の形式で復元してください "
     "(/dev/sdb)",
     "restore the player in its Windows format (which erases its songs), then run sorvex-install "
     "again."},
    // A backup that changed after its check, found as the restore took it again to write it.
    {Written(Failure(FailureCause::BackupUnusable, "/b.sorvex-backup",
                     "it changed after it was checked (in its bytes for disk bytes 49664 to "
                     "1081344)",
                     -1, InstallStep::RestoreFirmwareArea)),
     "The backup /b.sorvex-backup cannot be used: it changed after it was checked (in its bytes "
     "for disk bytes 49664 to 1081344)",
     "バックアップを使えません (/b.sorvex-backup): it changed after it was checked (in its bytes "
     "for disk bytes 49664 to 1081344)",
     "The player still starts its own system. Make sure that no program changes the backup while "
     "it is restored, then run the restore again.",
     Operation::Restore},
};

// Reason and advice are asked for with the same failure and operation, as they belong to one run.
// The checks do not end the test when they fail, so one run reports every row that is wrong.
TEST(InstallReasons, EachCauseHasItsOwnWordsInBothLanguagesAndAdvice) {
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.english);
        const InstallReason reason = ReasonFor(c.failure, c.operation);
        EXPECT_EQ(reason.English, c.english);
        // Comparing after the conversion shows a mismatch as readable text instead of raw
        // Shift-JIS bytes.
        EXPECT_EQ(ShiftJisToUtf8(reason.Japanese), c.japanese);
        const std::string advice = AdviceFor(c.failure, c.operation);
        // The failure message prints the whole advice, since a failed find would otherwise show
        // only a position.
        EXPECT_NE(advice.find(c.advice), std::string::npos) << advice;
    }
}

// Whatever stopped a restore, its advice never sends the user to the install.
TEST(InstallReasons, ARestoreIsNeverAdvisedToRunTheInstallAgain) {
    // A cause has to be listed here to be checked. MacFormatted shows why the operation matters:
    // its advice after an install ends with "then run sorvex-install again", which must not appear
    // once the operation is a restore.
    for (const FailureCause cause :
         {FailureCause::NotFound, FailureCause::NoRights, FailureCause::NotAuthorized,
          FailureCause::InUse, FailureCause::Changed, FailureCause::PlayerUnreadable,
          FailureCause::PlayerDoesNotFit, FailureCause::NoBackup, FailureCause::BackupUnusable,
          FailureCause::WriteFailed, FailureCause::ReadBackDiffers, FailureCause::Stopped,
          FailureCause::SeveralPlayers, FailureCause::MacFormatted}) {
        // The same subject serves all the causes, even Stopped, whose rows above have none,
        // because only the advice is examined here and not the reason.
        const std::string advice = AdviceFor(Failure(cause, "/dev/sdb"), Operation::Restore);
        SCOPED_TRACE(advice);
        // Looks for the phrase and not the bare program name, so advice that mentions
        // sorvex-install in some other way still passes.
        EXPECT_EQ(advice.find("sorvex-install again"), std::string::npos);
        // Catches, for example, the words "when you want to install", which the advice for Stopped
        // has after an install.
        EXPECT_EQ(advice.find("to install"), std::string::npos);
        // Adds to the check above the wordings in which "to" does not come directly before
        // "install onto".
        EXPECT_EQ(advice.find("install onto"), std::string::npos);
    }
}

// What follows the completion text: nothing for a disk image, one line per thing the user must
// know, in both languages.
TEST(AfterInstall, SaysWhetherThePlayerMayBeUnpluggedInBothLanguages) {
    // The release is filled by position: a flag, the state of the eject and the error text. When
    // the flag is false, the text is expected to tell the user to plug the player in again for its
    // new partitions.
    struct AfterCase {
        PlayerRelease release;
        const char* english;
        const char* japanese;
    };
    // The last row has two things to say and fixes their form: the advice to reconnect comes
    // first, then the line about unplugging, parted by one line break with none at the end. The
    // error text of a failed eject is expected in English only.
    const AfterCase cases[] = {
        {{true, EjectState::NotADrive, ""}, "", ""},
        {{true, EjectState::NotAsked, ""}, "", ""},
        {{true, EjectState::Ejected, ""},
         "You can unplug the player now",
         "アイポッドを取り外せます"},
        {{true, EjectState::Failed, "Input/output error"},
         "The player could not be ejected (Input/output error); eject it before you unplug it",
         "アイポッドを取り出せませんでした。取り外す前に取り出してください"},
        {{false, EjectState::Ejected, ""},
         "Unplug the player and plug it in again to use its new partitions\n"
         "You can unplug the player now",
         "新しいパーティションを使うには、アイポッドを一度取り外してから接続し直してください\n"
         "アイポッドを取り外せます"},
    };
    for (const AfterCase& c : cases) {
        // The first two rows expect no text, so their trace is empty too; a failure there is
        // recognised by its empty expected value.
        SCOPED_TRACE(c.english);
        const InstallReason lines = AfterInstall(c.release);
        EXPECT_EQ(lines.English, c.english);
        EXPECT_EQ(ShiftJisToUtf8(lines.Japanese), c.japanese);
    }
    // The notices are checked in Japanese only. Both quote the button the user is to click, so
    // their wording is tied to the button's name.
    EXPECT_EQ(
        ShiftJisToUtf8(MountedNotice().Japanese),
        "音楽パーティションがマウントされています。「次へ」をクリックするとアンマウントします");
    EXPECT_EQ(ShiftJisToUtf8(RestoreNotice().Japanese),
              "インストール前の状態に戻すには「復元」をクリック");
}

} // namespace
} // namespace sorvex
