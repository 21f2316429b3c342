// Backups that a run as root kept, found by the machine's user: sorvex-install run through setpriv
// as nobody, whose own backups' folder is in a state folder of the test, while /var/lib, where the
// runs as root keep theirs, is a folder of the test too (private_var_lib.h). The user lists each
// folder under its name, restores the newest backup of the player whichever folder holds it, and
// is offered the one root kept; a system folder that the user cannot read is named without hiding
// the user's own backups; SORVEX_BACKUP_DIR keeps every run to that folder alone.
#include "tests/fixtures/child_answer.h"
#include "tests/fixtures/environment.h"
#include "tests/fixtures/private_var_lib.h"
#include "tests/install/backup_test_player.h"
#include "tests/shell/console_run.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace sorvex {
namespace {

using fixtures::Quoted;
namespace fs = std::filesystem;

constexpr uid_t Nobody = 65534;
constexpr gid_t NoGroup = 65534;

// As the runs see it.
constexpr char SystemBackups[] = "/var/lib/sorvex-installer/backups";

class BackupFoldersOfAUser : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        varLib_ = fixtures::PrivateVarLib::Make(why);
        if (!varLib_) {
            GTEST_SKIP() << why;
        }
        // The user reaches the player, its work files and its state folder; the backups that root
        // keeps stay root's.
        for (const std::string& path :
             {directory_.Path(), player_.Image(), state_.Path(), temporary_.Path()}) {
            ASSERT_EQ(chown(path.c_str(), Nobody, NoGroup), 0) << path;
        }
    }

    // The installer as root, or as the user; SORVEX_BACKUP_DIR set to `named` only where given.
    static Outcome Run(bool asUser, const std::string& arguments, const std::string& named = "") {
        return RunInstaller(arguments, "", DELIVERED_INSTALLER,
                            named.empty() ? "unset SORVEX_BACKUP_DIR; "
                                          : "export SORVEX_BACKUP_DIR=" + Quoted(named) + "; ",
                            asUser ? Quoted(SETPRIV) + " --reuid=" + std::to_string(Nobody) +
                                         " --regid=" + std::to_string(NoGroup) + " --clear-groups"
                                   : "");
    }

    // What the window would offer to restore, asked as the user.
    std::string OfferedToTheUser() {
        return fixtures::AnswerOfAChild([this]() -> std::optional<std::string> {
                   if (unsetenv("SORVEX_BACKUP_DIR") != 0 ||
                       setresgid(NoGroup, NoGroup, NoGroup) != 0 ||
                       setresuid(Nobody, Nobody, Nobody) != 0) {
                       return std::nullopt;
                   }
                   return player_.BackupOfOwnFirmware();
               })
            .value_or("?");
    }

    std::string UserBackups() const { return state_.File("sorvex-installer/backups"); }
    // The system's folder as the test sees it.
    std::string SystemBackupsInTheTest() const {
        return varLib_->Folder() + "/sorvex-installer/backups";
    }

    // The one backup in the folder (the test's path to it).
    static std::string OnlyBackupIn(const std::string& folder) {
        return fs::directory_iterator(folder)->path().string();
    }

    fixtures::TestDirectory directory_;
    BackupTestPlayer player_{directory_};
    fixtures::TestDirectory state_;
    fixtures::ScopedVariable stateHome_{"XDG_STATE_HOME", state_.Path()};
    fixtures::TestDirectory temporary_;
    fixtures::ScopedVariable tmpdir_{"TMPDIR", temporary_.Path()};
    std::unique_ptr<fixtures::PrivateVarLib> varLib_;
};

// The player installed by the user and then, once put back, by root: root's backup is the newer,
// in the folder read second, and is the one listed, offered and restored.
TEST_F(BackupFoldersOfAUser, FindsWhatRootKeptAndTakesTheNewestOfBothFolders) {
    const Outcome none = Run(true, "--restore --yes");
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(Contains(none.output, "No backup of this player was found in " + UserBackups() +
                                          ", " + SystemBackups + ": the backups' folder " +
                                          UserBackups() + " does not exist; the backups' folder " +
                                          SystemBackups + " does not exist"))
        << none.output;

    const Outcome installed = Run(true, "--yes");
    ASSERT_EQ(installed.status, 0) << installed.output;
    const std::string users = OnlyBackupIn(UserBackups());
    // Backups are dated in whole seconds: root's is to be the newer.
    for (const std::time_t kept = std::time(nullptr); std::time(nullptr) == kept;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(Run(true, "--restore --yes").status, 0);
    const Outcome rootInstalled = Run(false, "--yes");
    ASSERT_EQ(rootInstalled.status, 0) << rootInstalled.output;
    const std::string rootsName =
        fs::path(OnlyBackupIn(SystemBackupsInTheTest())).filename().string();
    const std::string roots = SystemBackups + ("/" + rootsName);

    // As root keeps it, for root alone.
    const std::string ownFirmware = "  (a 96.0 MiB player; its own firmware)\n";
    const Outcome ownerOnly = Run(true, "--list-backups");
    EXPECT_EQ(ownerOnly.status, 0);
    EXPECT_TRUE(Contains(ownerOnly.output, "Backups in " + UserBackups() + ", newest first:\n  " +
                                               users + ownFirmware + "No backups in " +
                                               SystemBackups + "\n  passed over: " + roots +
                                               " (it cannot be read)\n"))
        << ownerOnly.output;

    ASSERT_EQ(chmod((SystemBackupsInTheTest() + "/" + rootsName).c_str(), 0644), 0);
    const Outcome listed = Run(true, "--list-backups");
    EXPECT_EQ(listed.status, 0);
    EXPECT_TRUE(Contains(listed.output, "Backups in " + UserBackups() + ", newest first:\n  " +
                                            users + ownFirmware + "Backups in " + SystemBackups +
                                            ", newest first:\n  " + roots + ownFirmware))
        << listed.output;
    EXPECT_EQ(OfferedToTheUser(), roots);
    const Outcome info = Run(true, "--info");
    EXPECT_TRUE(Contains(info.output, "Backups of this player:\n  " + roots)) << info.output;

    const Outcome restored = Run(true, "--restore --yes");
    EXPECT_EQ(restored.status, 0) << restored.output;
    EXPECT_TRUE(
        Contains(restored.output, "The player is back as the backup " + roots + " holds it"))
        << restored.output;
    EXPECT_TRUE(fixtures::ReadFile(player_.Image()) == player_.Original());

    ASSERT_EQ(chmod(SystemBackupsInTheTest().c_str(), 0700), 0);
    const Outcome unreadable = Run(true, "--list-backups");
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_TRUE(Contains(unreadable.output, "Backups in " + UserBackups() + ", newest first:\n  " +
                                                users + ownFirmware + "The backups' folder " +
                                                SystemBackups +
                                                " cannot be read (permission denied)\n"))
        << unreadable.output;
}

// A named folder is the only one read, by root and by the user alike, though the system's holds
// a backup of the player that either could read.
TEST_F(BackupFoldersOfAUser, ANamedFolderIsTheOnlyOneRead) {
    ASSERT_EQ(Run(false, "--yes").status, 0);
    const std::string named = directory_.File("named");
    for (const bool asUser : {false, true}) {
        SCOPED_TRACE(asUser ? "the user" : "root");
        const Outcome listed = Run(asUser, "--list-backups", named);
        EXPECT_EQ(listed.status, 0);
        EXPECT_EQ(listed.output, "No backups in " + named + "\n");
        const Outcome restored = Run(asUser, "--restore --yes", named);
        EXPECT_EQ(restored.status, 1);
        EXPECT_TRUE(Contains(restored.output, "No backup of this player was found in " + named +
                                                  ": the backups' folder " + named +
                                                  " does not exist ("))
            << restored.output;
    }
}

} // namespace
} // namespace sorvex
