// What only POSIX names can be, named as a backup or found in the backups' folder: a FIFO, a
// device, a socket, a symbolic link. None is opened for reading (a FIFO would wait for a writer
// while the player is held); a link is followed, and one to nothing is named as such.
#include "install/backup_folder.h"
#include "install/backup_match.h"
#include "install/player_backup.h"
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/fifo_watchdog.h"
#include "tests/install/restore_target.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace sorvex {
namespace {

namespace fs = std::filesystem;
using fixtures::WatchingTheFifo;

// A fatal assertion leaves only this helper, not the test that called it.
void MakeFifo(const std::string& path) {
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
}

// A socket bound to the path; it stays there once the descriptor is closed.
void MakeSocket(const std::string& path) {
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address holds the path in a short fixed array. The strict comparison leaves room for the
    // terminating zero, which copy does not write and the zeroed structure supplies.
    ASSERT_LT(path.size(), sizeof address.sun_path) << path;
    path.copy(address.sun_path, path.size());
    // A check that does not return, so the descriptor is closed even when the bind fails.
    EXPECT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    close(listener);
}

TEST(BackupInput, ARestoreRefusesAFifoADeviceASocketAndALinkToNothingUnopened) {
    RestoreTarget target;
    const std::string fifo = target.directory.File("fifo.sorvex-backup");
    MakeFifo(fifo);
    const std::string socketPath = target.directory.File("socket.sorvex-backup");
    MakeSocket(socketPath);
    const std::string dangling = target.directory.File("dangling.sorvex-backup");
    // Nothing ever creates "gone", so the link leads nowhere.
    fs::create_symlink(target.directory.File("gone"), dangling);
    const std::string deviceLink = target.directory.File("device.sorvex-backup");
    // With the null device also given directly below, this shows that the refusal describes what a
    // link leads to, not the link itself.
    fs::create_symlink("/dev/null", deviceLink);

    struct Case {
        const char* name;
        std::string path;
        const char* says;
    };
    const Case cases[] = {
        {"a FIFO", fifo, "it is a FIFO (named pipe)"},
        {"the null device", "/dev/null", "it is a device"},
        {"a link to the null device", deviceLink, "it is a device"},
        {"a socket", socketPath, "it is a socket"},
        {"a link to nothing", dangling, "it is a link to something that does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The watch is on the FIFO in every case, though only the first case restores from it.
        const InstallResult result =
            WatchingTheFifo(fifo, [&] { return target.player.Restore(c.path); });
        target.ExpectRefused(result, FailureCause::BackupUnusable, InstallStep::ChooseBackup,
                             c.says);
    }
}

TEST(BackupInput, ALinkToAGoodBackupIsFollowed) {
    RestoreTarget target;
    const std::string backup =
        target.BackupFile("own.sorvex-backup", BackupBytes(target.player.BackupOfOriginal()));
    // The link and the backup have different names in the test directory, so the restore is given
    // only the link's path.
    const std::string link = target.directory.File("link.sorvex-backup");
    fs::create_symlink(backup, link);
    const InstallResult restored = target.player.Restore(link);
    ASSERT_TRUE(restored.Succeeded) << Why(restored);
    // No install runs in this test, so the disk has nothing to be put back from; it is the success
    // above that shows the link was followed, and this that the restore left the disk right.
    EXPECT_TRUE(fixtures::ReadFile(target.player.Image()) == target.player.Original());
}

// One good backup lies among four entries that carry a backup's extension but are no regular
// files. Both the list and a restore that chooses for itself must get past them.
TEST(BackupFolder, AFifoADeviceASocketOrALinkToNothingInTheFolderIsPassedOver) {
    RestoreTarget target;
    const std::string folder = target.player.Backups();
    fs::create_directories(folder);
    fixtures::WriteFile(folder + "/good.sorvex-backup",
                        BackupBytes(target.player.BackupOfOriginal()));
    const std::string fifo = folder + "/fifo.sorvex-backup";
    MakeFifo(fifo);
    MakeSocket(folder + "/socket.sorvex-backup");
    fs::create_symlink("/dev/null", folder + "/device.sorvex-backup");
    fs::create_symlink(folder + "/gone", folder + "/dangling.sorvex-backup");

    // Listing looks into each candidate's header, so it too could hang on the FIFO and runs under
    // the watch.
    const KeptBackupList list = WatchingTheFifo(fifo, [&] { return ListKeptBackups(folder); });
    ASSERT_EQ(list.Backups.size(), 1u);
    EXPECT_EQ(fs::path(list.Backups[0].Path).filename(), "good.sorvex-backup");
    // The pairs are expected in the order of their names, because a directory is read in no fixed
    // order.
    EXPECT_EQ(PassedOverByName(list), (std::vector<std::pair<std::string, BackupProblem>>{
                                          {"dangling.sorvex-backup", BackupProblem::DanglingLink},
                                          {"device.sorvex-backup", BackupProblem::Device},
                                          {"fifo.sorvex-backup", BackupProblem::Fifo},
                                          {"socket.sorvex-backup", BackupProblem::Socket}}));

    // Without a path the restore chooses from the same folder, so it meets the same four entries.
    const InstallResult restored = WatchingTheFifo(fifo, [&] { return target.player.Restore(); });
    ASSERT_TRUE(restored.Succeeded) << Why(restored);
    EXPECT_EQ(fs::path(restored.BackupPath).filename(), "good.sorvex-backup");
}

// A backups' folder that is a link to nothing once said only "File exists".
TEST(BackupFolder, AFolderThatIsALinkToNothingIsNamedSo) {
    RestoreTarget target;
    const std::string gone = target.directory.File("gone");
    const std::string link = target.directory.File("link");
    fs::create_symlink(gone, link);
    struct Case {
        const char* name;
        std::string folder;
        std::string says;
    };
    // The text names the folder that was asked for and, when the obstacle lies above it, also the
    // link that is in the way.
    const Case cases[] = {
        {"the folder", link,
         "the backups' folder " + link + " is a link to " + gone + ", which does not exist"},
        {"a folder above it", link + "/backups",
         "the backups' folder " + link + "/backups is not there: " + link + " is a link to " +
             gone + ", which does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Listing, keeping a backup and restoring each reach the folder by a call of their own;
        // all three must give the same sentence.
        EXPECT_EQ(BackupFolderText(ListKeptBackups(c.folder).Folder), c.says);
        std::string why;
        const PlayerBackup backup = target.player.BackupOfOriginal();
        EXPECT_FALSE(KeepBackupIn(c.folder, backup, why));
        EXPECT_EQ(why, c.says);
        EXPECT_FALSE(fs::exists(gone)) << "it was made through the link";
        // This restore is given no folder, so the case's folder reaches it through the
        // environment, for this pass of the loop only.
        fixtures::ScopedVariable backups("SORVEX_BACKUP_DIR", c.folder);
        target.ExpectRefused(target.player.Restore(), FailureCause::NoBackup,
                             InstallStep::ChooseBackup, c.says);
    }
    // The install, which keeps its backup before its first write, ends there.
    fixtures::ScopedVariable backups("SORVEX_BACKUP_DIR", link);
    const InstallResult installed = target.player.Install();
    // The same folder that gives a restore NoBackup gives an install BackupFailed, since the
    // install needs to write there and not to choose.
    EXPECT_EQ(installed.Failure.Cause, FailureCause::BackupFailed) << Why(installed);
    EXPECT_EQ(installed.Failure.Step, InstallStep::KeepBackup);
    // Only the end of the sentence is looked for, so the detail may say more around it.
    EXPECT_NE(installed.Failure.Detail.find("is a link to " + gone + ", which does not exist"),
              std::string::npos)
        << Why(installed);
    // Failing to keep the backup must end the install while the disk still holds its original
    // bytes.
    EXPECT_TRUE(fixtures::ReadFile(target.player.Image()) == target.player.Original());
    EXPECT_TRUE(fs::is_empty(target.temporary)) << "a work file was left";
}

} // namespace
} // namespace sorvex
