// The watch's thread owns a message-only window registered for the arrivals and removals of disk
// interfaces (a message-only window gets no broadcasts, but a registration names it alone), and an
// overlapped ReadDirectoryChangesW on the drive directory; it waits on both, and on the event that
// ends it, with MsgWaitForMultipleObjects, its time-out settling a burst. Only the events cross
// between that thread and the program's.
#include "platform/drive_directory.h"
#include "platform/drive_watch.h"
#include "platform/native_path.h"

#include <array>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
// The device headers need the system's own before them, and GUID_DEVINTERFACE_DISK is defined
// here, not only declared, with initguid.h before ntddstor.h.
// clang-format off
#include <windows.h>
#include <dbt.h>
#include <initguid.h>
#include <ntddstor.h>
// clang-format on

namespace sorvex::platform {

namespace {

// Signals an event once disks or drive images have changed and then stayed quiet for SettleTime.
// The constructor starts a thread and waits until it is set up; Run then collects device messages
// and folder changes, each of which moves the settling time on. When that time runs out the thread
// sets wake, which stays set until Clear or WaitForChange resets it. The settling time, the window
// and the folder handle belong to the thread alone, so they need no lock.
constexpr wchar_t WindowClass[] = L"SorvexDriveWatch";
// Covers files created, removed, renamed, resized or rewritten in the folder.
constexpr DWORD FolderChanges =
    FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;

HANDLE NewEvent(bool manualReset) {
    const HANDLE event = CreateEventW(nullptr, manualReset, FALSE, nullptr);
    if (event == nullptr) {
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "CreateEvent");
    }
    return event;
}

} // namespace

struct DriveWatch::Watcher {
    Watcher();
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;
    ~Watcher();

    void Run();
    // Each change starts the quiet period anew, so a burst gives one wake: changes at 1000 and
    // 1200 ms leave settleBy at 1200 + SettleTime.
    void Changed() { settleBy = GetTickCount64() + SettleTime; }
    bool FollowDevices();
    bool FollowDriveDirectory();
    bool ReadFolderChanges();
    void EndFollowing();

    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);

    // Manual reset, so a change that settles while nobody waits is still seen later.
    HANDLE wake = NewEvent(true);
    HANDLE stop = NewEvent(false);
    HANDLE ready = NewEvent(false);
    // Manual reset, as overlapped reads expect; ReadFolderChanges resets it before each read.
    HANDLE folderRead = NewEvent(true);
    HWND window = nullptr;
    HDEVNOTIFY registration = nullptr;
    HANDLE folder = INVALID_HANDLE_VALUE;
    // The system writes to this and to the buffer below while a read is pending, so neither may
    // move or be freed before EndFollowing has waited for that read.
    OVERLAPPED overlapped{};
    // ReadDirectoryChangesW requires DWORD alignment. The records are not looked at: that
    // something changed is enough.
    alignas(DWORD) std::array<unsigned char, 4096> changes{};
    // When the burst under way has settled; 0 while none is.
    ULONGLONG settleBy = 0;
    std::thread thread;
};

DriveWatch::Watcher::Watcher() {
    overlapped.hEvent = folderRead;
    thread = std::thread([this] { Run(); });
    // The window and the registrations belong to the thread; watching has begun once it says so.
    WaitForSingleObject(ready, INFINITE);
}

// The thread is joined before the events are closed, because it waits on some of them until it
// ends.
DriveWatch::Watcher::~Watcher() {
    SetEvent(stop);
    thread.join();
    for (const HANDLE event : {wake, stop, ready, folderRead}) {
        CloseHandle(event);
    }
}

// Runs on the watch's thread as that thread handles its messages, so it may touch settleBy
// directly. The user data is still null for messages that arrive while the window is being
// created.
LRESULT CALLBACK DriveWatch::Watcher::WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                                      LPARAM lParam) {
    if (message == WM_DEVICECHANGE &&
        (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE)) {
        if (auto* watcher = reinterpret_cast<Watcher*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
            watcher->Changed();
        }
        return TRUE;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Must run on the thread that handles the messages, since a window's messages go to the thread
// that created it. A failure part of the way leaves the window to EndFollowing.
bool DriveWatch::Watcher::FollowDevices() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = WindowClass;
    // A second watch finds the class registered by the first.
    if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return false;
    }
    window = CreateWindowExW(0, WindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance,
                             nullptr);
    if (window == nullptr) {
        return false;
    }
    // Set before the registration, so that the first notification already finds its watcher.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = GUID_DEVINTERFACE_DISK;
    registration = RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    return registration != nullptr;
}

// False when no drive directory is set or it cannot be watched; folder is then left invalid, which
// tells EndFollowing that there is no read to cancel.
bool DriveWatch::Watcher::FollowDriveDirectory() {
    const std::optional<std::string> directory = DriveDirectory();
    if (!directory) {
        return false;
    }
    // Opening a directory needs FILE_FLAG_BACKUP_SEMANTICS. The wide sharing lets other programs
    // go on writing, renaming and deleting while it is watched.
    folder = CreateFileW(NativePath(*directory).c_str(), FILE_LIST_DIRECTORY,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
        return false;
    }
    if (!ReadFolderChanges()) {
        CloseHandle(folder);
        folder = INVALID_HANDLE_VALUE;
        return false;
    }
    return true;
}

// One read reports once, so it is started again after each completion. FALSE leaves subdirectories
// out.
bool DriveWatch::Watcher::ReadFolderChanges() {
    ResetEvent(folderRead);
    return ReadDirectoryChangesW(folder, changes.data(), static_cast<DWORD>(changes.size()), FALSE,
                                 FolderChanges, nullptr, &overlapped, nullptr) != 0;
}

void DriveWatch::Watcher::EndFollowing() {
    if (folder != INVALID_HANDLE_VALUE) {
        // Cancelling only asks for the end; the wait that follows makes sure that the system has
        // finished with the structure and the buffer.
        CancelIoEx(folder, &overlapped);
        DWORD ignored = 0;
        GetOverlappedResult(folder, &overlapped, &ignored, TRUE);
        CloseHandle(folder);
    }
    if (registration != nullptr) {
        UnregisterDeviceNotification(registration);
    }
    if (window != nullptr) {
        // Only the thread that created a window can destroy it, which is why Run does this cleanup
        // and not the destructor.
        DestroyWindow(window);
    }
}

void DriveWatch::Watcher::Run() {
    FollowDevices();
    const bool followingFolder = FollowDriveDirectory();
    // Set whether or not the two set-ups succeeded, or the constructor would wait forever.
    SetEvent(ready);
    const std::array<HANDLE, 2> handles{stop, folderRead};
    // Without a folder only stop is waited on. Messages are reported at the index just past the
    // handles, so at 1 then and at 2 otherwise.
    const DWORD count = followingFolder ? 2 : 1;
    for (;;) {
        DWORD timeout = INFINITE;
        if (settleBy != 0) {
            const ULONGLONG now = GetTickCount64();
            // A time already past gives 0, where the unsigned subtraction would wrap to a huge
            // wait: with settleBy at 5000, now at 4700 waits 300 ms and now at 5200 waits none.
            timeout = settleBy > now ? static_cast<DWORD>(settleBy - now) : 0;
        }
        const DWORD woken =
            MsgWaitForMultipleObjects(count, handles.data(), FALSE, timeout, QS_ALLINPUT);
        if (woken == WAIT_OBJECT_0) {
            break;
        }
        if (woken == WAIT_OBJECT_0 + 1 && count == 2) {
            DWORD ignored = 0;
            GetOverlappedResult(folder, &overlapped, &ignored, FALSE);
            Changed();
            ReadFolderChanges();
        } else if (woken == WAIT_OBJECT_0 + count) {
            MSG message;
            // The queue is emptied completely, because the wait above wakes only for input that
            // arrived since it was last checked.
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                DispatchMessageW(&message);
            }
        } else if (woken == WAIT_TIMEOUT) {
            // Back to no burst, so the next wait has no time-out and wake is set once per burst.
            settleBy = 0;
            SetEvent(wake);
        }
    }
    EndFollowing();
}

DriveWatch::DriveWatch() : watcher_(std::make_unique<Watcher>()) {}

DriveWatch::~DriveWatch() = default;

// The handle stays the watch's own: callers may wait on it but not close it, and it is valid only
// while the watch lives.
std::intptr_t DriveWatch::WakeHandle() const {
    return reinterpret_cast<std::intptr_t>(watcher_->wake);
}

void DriveWatch::Clear() {
    ResetEvent(watcher_->wake);
}

// Returns at once when a change has settled since the last Clear.
void DriveWatch::WaitForChange() {
    WaitForSingleObject(watcher_->wake, INFINITE);
    Clear();
}

} // namespace sorvex::platform
