// The platform test's system knowledge on Windows.
#include "tests/platform/platform_traits.h"

#include <filesystem>
#include <windows.h>
// After windows.h, whose types it uses.
#include <tlhelp32.h>

namespace sorvex::fixtures {

// Gives the shared tests their Windows answers: fixed values, batch scripts, and a watcher that
// searches the system's process list for what a script left behind.
std::optional<std::string> FixedSystemDrivePath(int number) {
    return "\\\\.\\PHYSICALDRIVE" + std::to_string(number);
}

std::pair<std::string, platform::OpenError> MakeUnopenable(const std::string& directory) {
    const std::string folder = directory + "/folder";
    // An ordinary open of a folder is refused by Windows as access denied, although the folder
    // exists.
    std::filesystem::create_directory(folder);
    return {folder, platform::OpenError::Denied};
}

const bool SharedAndExclusiveShutEachOtherOut = true;
const bool UncachedWritesNeedSectorBoundaries = true;
const std::optional<std::filesystem::perms> OwnerExecutableFilePermissions = std::nullopt;

bool SystemSettingIsJapanese() {
    // The whole identifier is compared, region included, not just its language part.
    return GetSystemDefaultLangID() == 0x0411;
}

const std::optional<std::filesystem::perms> OwnerOnlyFilePermissions = std::nullopt;

const char* const ScriptName = "script.bat";
const char* const TalkingScript = "echo to-output\r\necho to-error>&2\r\nexit 3\r\n";
const char* const QuickScript = "echo done\r\nexit 5\r\n";
// With empty input set /p leaves the variable as it was, so the value set before it is printed.
const char* const ReadingScript = "set line=no-input\r\nset /p line=\r\necho %line%\r\n";
// start /b does not wait for its program, so one ping runs on in the background while the second
// keeps the script itself busy.
const char* const LongScript = "start /b ping -n 60 127.0.0.1 >nul\r\necho started\r\n"
                               "ping -n 60 127.0.0.1 >nul\r\n";
// Nothing in a job can refuse the job's end.
const std::optional<std::string> StubbornScript = std::nullopt;

namespace {
// A process that has ended can still be opened while someone holds a handle to it, so opening is
// not enough: a wait of zero length times out only while it runs. One that cannot be opened counts
// as ended.
bool Runs(DWORD id) {
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    if (process == nullptr) {
        return false;
    }
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}
} // namespace

// The process's number is the handle's; a process the command processor started names it as its
// parent even after the command processor has ended.
std::function<std::string()> WatchScriptProcesses(std::int64_t process) {
    // The number is taken now, while the handle is valid; the watcher may be asked after its owner
    // has closed it.
    const DWORD script =
        GetProcessId(reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(process)));
    return [script] {
        std::string left;
        if (Runs(script)) {
            left += "the command processor; ";
        }
        const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        if (snapshot == INVALID_HANDLE_VALUE) {
            // Without a list nothing can be ruled out, so the answer is not empty and does not
            // pass for "nothing left".
            return left + "no list of processes";
        }
        PROCESSENTRY32W entry{};
        // Process32FirstW fails unless the size is filled in first.
        entry.dwSize = sizeof(entry);
        for (BOOL more = Process32FirstW(snapshot, &entry); more;
             more = Process32NextW(snapshot, &entry)) {
            // Finds direct children only. Runs leaves out those that have ended but are still
            // listed.
            if (entry.th32ParentProcessID == script && entry.th32ProcessID != script &&
                Runs(entry.th32ProcessID)) {
                left += "process " + std::to_string(entry.th32ProcessID) + " that it started; ";
            }
        }
        CloseHandle(snapshot);
        return left;
    };
}

} // namespace sorvex::fixtures
