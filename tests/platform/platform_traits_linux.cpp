// The platform test's system knowledge on Linux.
#include "platform/linux/locale_setting.h"
#include "tests/platform/platform_traits.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <sys/wait.h>

namespace sorvex::fixtures {

// Gives the shared tests their Linux answers: fixed values, shell scripts, and a watcher that asks
// the kernel what is left of a started script.
std::optional<std::string> FixedSystemDrivePath(int) {
    return std::nullopt;
}

std::pair<std::string, platform::OpenError> MakeUnopenable(const std::string& directory) {
    const std::string loop = directory + "/loop";
    // The link points to itself, so following it never reaches a file; the system gives up with an
    // error that is not "not found", reported as Other.
    std::filesystem::create_symlink(loop, loop);
    return {loop, platform::OpenError::Other};
}

const bool SharedAndExclusiveShutEachOtherOut = false;
const bool UncachedWritesNeedSectorBoundaries = false;
const std::optional<std::filesystem::perms> OwnerExecutableFilePermissions =
    std::filesystem::perms::owner_all;

bool SystemSettingIsJapanese() {
    return platform::SystemDefaultLanguageIsJapanese(platform::SystemLocaleFiles());
}

const std::optional<std::filesystem::perms> OwnerOnlyFilePermissions =
    std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

const char* const ScriptName = "script.sh";
const char* const TalkingScript = "echo to-output\necho to-error >&2\nexit 3\n";
const char* const QuickScript = "echo done\nexit 5\n";
// At the end of input read fails, which leads to the no-input branch.
const char* const ReadingScript = "if read line; then echo \"got $line\"; else echo no-input; fi\n";
const char* const LongScript = "sleep 60 &\necho started\nsleep 60\n";
// An ignored signal stays ignored in the programs the shell starts, so both sleeps outlast a TERM
// too.
const std::optional<std::string> StubbornScript =
    "trap '' TERM\nsleep 60 &\necho started\nsleep 60\n";

// The script leads a process group of its own; WNOWAIT looks at it without reaping it.
std::function<std::string()> WatchScriptProcesses(std::int64_t process) {
    const pid_t group = static_cast<pid_t>(process);
    return [group] {
        std::string left;
        // Signal 0 sends nothing and only asks whether the group exists. An error other than
        // ESRCH, such as a lack of permission, still means that something is there.
        if (kill(-group, 0) == 0 || errno != ESRCH) {
            left += "a process of the script's group; ";
        }
        siginfo_t information{};
        // With WNOHANG the call returns 0 for a child that is still running as well as for one
        // that has ended but was not reaped; ECHILD means that no such child is left.
        if (waitid(P_PID, static_cast<id_t>(group), &information, WEXITED | WNOHANG | WNOWAIT) ==
                0 ||
            errno != ECHILD) {
            left += "the script, running or unreaped; ";
        }
        return left;
    };
}

} // namespace sorvex::fixtures
