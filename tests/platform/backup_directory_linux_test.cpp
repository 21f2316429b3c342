// Where backups go on Linux when nothing names the folder: the system's place for root, the user's
// own state folder for a user (whose disks udisks2 opens, and who cannot write the system's place),
// and never a folder that a relative setting would make depend on where the program started. The
// user's cases run in a child that has given root up (nobody's user number).
#include "platform/backup_directory.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace sorvex::platform {
namespace {

constexpr uid_t Nobody = 65534;

struct Setting {
    const char* name;
    const char* value; // null: not set
};

// BackupDirectory() as the user given with the environment's settings, in a child; "?" where the
// child could not tell.
std::string BackupDirectoryAs(uid_t user, std::initializer_list<Setting> settings) {
    int ends[2];
    if (pipe(ends) != 0) {
        return "?";
    }
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        for (const Setting& setting : settings) {
            if (setting.value != nullptr ? setenv(setting.name, setting.value, 1) != 0
                                         : unsetenv(setting.name) != 0) {
                _exit(1);
            }
        }
        if (user != geteuid() && setresuid(user, user, user) != 0) {
            _exit(1);
        }
        const std::string directory = BackupDirectory();
        _exit(write(ends[1], directory.data(), directory.size()) ==
                      static_cast<ssize_t>(directory.size())
                  ? 0
                  : 1);
    }
    close(ends[1]);
    std::string directory;
    char buffer[256];
    ssize_t count = 0;
    while ((count = read(ends[0], buffer, sizeof buffer)) > 0) {
        directory.append(buffer, static_cast<std::size_t>(count));
    }
    close(ends[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return "?";
    }
    return directory;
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
        const char* expected;
    };
    const Case cases[] = {
        {"root", 0, nullptr, "/data", "/home/a", "/var/lib/sorvex-installer/backups"},
        {"a user's state folder", Nobody, nullptr, "/data", "/home/a",
         "/data/sorvex-installer/backups"},
        {"a user without one", Nobody, nullptr, nullptr, "/home/a",
         "/home/a/.local/state/sorvex-installer/backups"},
        {"a relative state folder", Nobody, nullptr, "data", "/home/a",
         "/home/a/.local/state/sorvex-installer/backups"},
        {"a user without a home", Nobody, nullptr, nullptr, nullptr,
         "/var/lib/sorvex-installer/backups"},
        {"named", Nobody, "/b", "/data", "/home/a", "/b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BackupDirectoryAs(c.user, {{"SORVEX_BACKUP_DIR", c.backupDir},
                                             {"XDG_STATE_HOME", c.stateHome},
                                             {"HOME", c.home}}),
                  c.expected);
    }
}

} // namespace
} // namespace sorvex::platform
