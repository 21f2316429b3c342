// The script runs under the command processor, started hidden with CreateProcessW in the script's
// own directory and given the script's file name alone: on its command line "%NAME%" would expand
// even inside quotes, and only the directory, never the generated file name, can hold a "%". It
// starts suspended and joins a job before it runs a line, so that the job holds all it will ever
// start and our handle to the job, once closed, ends them all, even when the installer is killed.
// Its console is its own, out of reach of the installer's Ctrl-C; it inherits only the two handles
// of its redirection.
#include "platform/process.h"
#include "platform/win32/disk_number_win32.h"

#include <map>
#include <mutex>
#include <vector>
#include <windows.h>

namespace sorvex::platform {

namespace {

// What an ended process reports through GetExitCodeProcess when its job was ended.
constexpr UINT EndedCode = 1;
// TerminateJobObject only begins the end; the processes are gone soon after.
constexpr DWORD EndWait = 5000;
constexpr DWORD JobPollPause = 5;

// Each started process, by its handle's value, with its job; a process seen to end is dropped,
// so a handle value that comes to name something else is never waited on or ended.
std::mutex startedLock;
std::map<std::int64_t, HANDLE> started;

bool Take(std::int64_t process, HANDLE& job) {
    const std::lock_guard<std::mutex> hold(startedLock);
    const auto found = started.find(process);
    if (found == started.end()) {
        return false;
    }
    job = found->second;
    started.erase(found);
    return true;
}

bool Known(std::int64_t process) {
    const std::lock_guard<std::mutex> hold(startedLock);
    return started.count(process) == 1;
}

HANDLE HandleOf(std::int64_t process) {
    return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(process));
}

// The user's %ComSpec% as the system itself uses it, else the system's own cmd.exe.
std::string CommandProcessor() {
    wchar_t path[MAX_PATH];
    DWORD length = GetEnvironmentVariableW(L"ComSpec", path, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        return Narrow(std::wstring(path, length));
    }
    length = GetSystemDirectoryW(path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return "";
    }
    return Narrow(std::wstring(path, length)) + "\\cmd.exe";
}

// The installer's own start-up information, its window hidden and its standard handles replaced.
STARTUPINFOW HiddenStartup(HANDLE input, HANDLE output) {
    STARTUPINFOW startup{};
    GetStartupInfoW(&startup);
    startup.cb = sizeof(startup);
    startup.dwFlags |= STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.cbReserved2 = 0;
    startup.lpReserved2 = nullptr;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = output;
    return startup;
}

// The messages file, replaced by a new one so that nothing of an earlier file's content or access
// list carries over; the work directory's access list keeps it the user's.
HANDLE OpenMessages(const std::string& path, SECURITY_ATTRIBUTES& inheritable) {
    if (!DeleteFileW(Wide(path).c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                       &inheritable, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE KillingJob() {
    const HANDLE job = CreateJobObjectA(nullptr, nullptr);
    if (job == nullptr) {
        return nullptr;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof(limits))) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

// Handles that close themselves, so that every way out of StartScript leaves none open.
class Owned {
  public:
    explicit Owned(HANDLE handle) : handle_(handle) {}
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() {
        if (Valid()) {
            CloseHandle(handle_);
        }
    }
    bool Valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return handle_; }
    HANDLE Release() {
        const HANDLE handle = handle_;
        handle_ = nullptr;
        return handle;
    }

  private:
    HANDLE handle_;
};

// Runs the command line suspended, with exactly the given handles inherited.
bool CreateSuspended(const std::string& processor, std::string& commandLine,
                     const std::string& directory, HANDLE input, HANDLE output,
                     PROCESS_INFORMATION& process) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> storage(size);
    const auto attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) {
        return false;
    }
    HANDLE inherited[] = {input, output};
    bool created = false;
    if (UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                  sizeof(inherited), nullptr, nullptr)) {
        STARTUPINFOEXW startup{};
        std::wstring wideLine = Wide(commandLine);
        startup.StartupInfo = HiddenStartup(input, output);
        startup.StartupInfo.cb = sizeof(startup);
        startup.lpAttributeList = attributes;
        created =
            CreateProcessW(Wide(processor).c_str(), wideLine.data(), nullptr, nullptr, TRUE,
                           CREATE_SUSPENDED | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT,
                           nullptr, Wide(directory).c_str(), &startup.StartupInfo, &process) != 0;
    }
    DeleteProcThreadAttributeList(attributes);
    return created;
}

// Waits, within a bound, until no process of the job is left.
void AwaitEmptyJob(HANDLE job) {
    for (DWORD waited = 0; waited < EndWait; waited += JobPollPause) {
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
        if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting,
                                       sizeof(accounting), nullptr) ||
            accounting.ActiveProcesses == 0) {
            return;
        }
        Sleep(JobPollPause);
    }
}

} // namespace

std::int64_t StartScript(const std::string& scriptPath, const std::string& messagesPath) {
    const std::string::size_type separator = scriptPath.find_last_of("\\/");
    if (separator == std::string::npos) {
        return -1;
    }
    const std::string directory = scriptPath.substr(0, separator + 1);
    const std::string name = scriptPath.substr(separator + 1);
    const std::string processor = CommandProcessor();
    if (name.empty() || processor.empty() || name.find_first_of("\"%") != std::string::npos) {
        return -1;
    }
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const Owned messages(OpenMessages(messagesPath, inheritable));
    const Owned input(CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inheritable, OPEN_EXISTING, 0, nullptr));
    Owned job(KillingJob());
    if (!messages.Valid() || !input.Valid() || !job.Valid()) {
        return -1;
    }
    // /d: no AutoRun commands of the user's; /q: the script's lines are not echoed; /v:off: "!"
    // stays literal; /s /c ""name"": the outer quotes are taken off and the name stays quoted.
    std::string commandLine = "\"" + processor + "\" /d /q /v:off /s /c \"\"" + name + "\"\"";
    PROCESS_INFORMATION process{};
    if (!CreateSuspended(processor, commandLine, directory, input.Get(), messages.Get(), process)) {
        return -1;
    }
    const Owned thread(process.hThread);
    if (!AssignProcessToJobObject(job.Get(), process.hProcess) ||
        ResumeThread(process.hThread) == static_cast<DWORD>(-1)) {
        TerminateProcess(process.hProcess, EndedCode);
        CloseHandle(process.hProcess);
        return -1;
    }
    const std::int64_t id = reinterpret_cast<std::intptr_t>(process.hProcess);
    const std::lock_guard<std::mutex> hold(startedLock);
    started.emplace(id, job.Release());
    return id;
}

ProcessStatus PollProcess(std::int64_t process) {
    if (!Known(process)) {
        return {ProcessState::Lost, 0};
    }
    const HANDLE handle = HandleOf(process);
    ProcessStatus status{ProcessState::Lost, 0};
    switch (WaitForSingleObject(handle, 0)) {
    case WAIT_TIMEOUT:
        return {ProcessState::Running, 0};
    case WAIT_OBJECT_0: {
        DWORD code = 0;
        if (GetExitCodeProcess(handle, &code)) {
            status = {ProcessState::Exited, static_cast<int>(code)};
        }
        break;
    }
    default:
        break;
    }
    HANDLE job = nullptr;
    if (Take(process, job)) {
        CloseHandle(job);
    }
    CloseHandle(handle);
    return status;
}

void EndProcess(std::int64_t process) {
    HANDLE job = nullptr;
    if (!Take(process, job)) {
        return;
    }
    const HANDLE handle = HandleOf(process);
    TerminateJobObject(job, EndedCode);
    WaitForSingleObject(handle, EndWait);
    AwaitEmptyJob(job);
    CloseHandle(job);
    CloseHandle(handle);
}

} // namespace sorvex::platform
