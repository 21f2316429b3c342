// Where backups go on Linux when nothing names the folder: the system's place for root, the user's
// own state folder for a user (whose disks udisks2 opens, and who cannot write the system's place),
// and never a folder that a relative setting would make depend on where the program started; and
// the folders a run reads, where a user's finds what a run as root kept. The user's cases run in a
// child that has given root up (nobody's user number).
#include "platform/backup_directory.h"
#include "tests/fixtures/child_answer.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <unistd.h>

namespace sorvex::platform {
namespace {

constexpr uid_t Nobody = 65534;

struct Setting {
    const char* name;
    const char* value; // null: not set
};

// BackupDirectory(), then each of BackupDirectoriesToRead() after a blank, as the user given with
// the environment's settings, in a child; "?" where the child could not tell.
std::string BackupDirectoriesAs(uid_t user, std::initializer_list<Setting> settings) {
    return fixtures::AnswerOfAChild([&]() -> std::optional<std::string> {
               for (const Setting& setting : settings) {
                   if (setting.value != nullptr ? setenv(setting.name, setting.value, 1) != 0
                                                : unsetenv(setting.name) != 0) {
                       return std::nullopt;
                   }
               }
               if (user != geteuid() && setresuid(user, user, user) != 0) {
                   return std::nullopt;
               }
               std::string directories = BackupDirectory() + " |";
               for (const std::string& directory : BackupDirectoriesToRead()) {
                   directories += " " + directory;
               }
               return directories;
           })
        .value_or("?");
}

TEST(BackupDirectory, IsTheSystemsForRootAndTheUsersOwnForAUser) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root, to run one case as root and the others as a user";
    }
    struct Case {
        const char* name;
        uid_t user;
        const char* backupDir;
        const char* stateHome;
        const char* home;
        // The folder kept in, then those read.
        const char* expected;
    };
    const Case cases[] = {
        {"root", 0, nullptr, "/data", "/home/a",
         "/var/lib/sorvex-installer/backups | /var/lib/sorvex-installer/backups"},
        {"a user's state folder", Nobody, nullptr, "/data", "/home/a",
         "/data/sorvex-installer/backups | /data/sorvex-installer/backups "
         "/var/lib/sorvex-installer/backups"},
        {"a user without one", Nobody, nullptr, nullptr, "/home/a",
         "/home/a/.local/state/sorvex-installer/backups | "
         "/home/a/.local/state/sorvex-installer/backups /var/lib/sorvex-installer/backups"},
        {"a relative state folder", Nobody, nullptr, "data", "/home/a",
         "/home/a/.local/state/sorvex-installer/backups | "
         "/home/a/.local/state/sorvex-installer/backups /var/lib/sorvex-installer/backups"},
        {"a user without a home", Nobody, nullptr, nullptr, nullptr,
         "/var/lib/sorvex-installer/backups | /var/lib/sorvex-installer/backups"},
        {"named", Nobody, "/b", "/data", "/home/a", "/b | /b"},
        {"named by root", 0, "/b", "/data", "/home/a", "/b | /b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BackupDirectoriesAs(c.user, {{"SORVEX_BACKUP_DIR", c.backupDir},
                                               {"XDG_STATE_HOME", c.stateHome},
                                               {"HOME", c.home}}),
                  c.expected);
    }
}

} // namespace
} // namespace sorvex::platform
