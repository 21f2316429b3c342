// The execution state belongs to the thread that set it, and the shutdown reason to a window of
// that thread: the writes run on the thread of the window (or of the console), which is the one
// that takes and gives back both.
#include "platform/sleep_guard.h"
#include "platform/win32/disk_number_win32.h"

#include <windows.h>

namespace sorvex::platform {

namespace {

BOOL CALLBACK TakeVisibleWindow(HWND window, LPARAM found) {
    if (IsWindowVisible(window) && GetWindow(window, GW_OWNER) == nullptr) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

struct SleepGuard::Lock {
    explicit Lock(HWND window) : Window(window) {}
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    ~Lock() {
        if (Window != nullptr) {
            ShutdownBlockReasonDestroy(Window);
        }
        SetThreadExecutionState(ES_CONTINUOUS);
    }
    HWND Window;
};

SleepGuard::SleepGuard() = default;
SleepGuard::SleepGuard(std::unique_ptr<Lock> lock) : lock_(std::move(lock)) {}
SleepGuard::SleepGuard(SleepGuard&&) noexcept = default;
SleepGuard& SleepGuard::operator=(SleepGuard&&) noexcept = default;
SleepGuard::~SleepGuard() = default;

bool SleepGuard::Held() const {
    return lock_ != nullptr;
}

SleepGuard SleepGuard::Hold(const std::string& why) {
    if (SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) == 0) {
        return {};
    }
    HWND window = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), TakeVisibleWindow, reinterpret_cast<LPARAM>(&window));
    if (window != nullptr && !ShutdownBlockReasonCreate(window, Wide(why).c_str())) {
        window = nullptr;
    }
    return SleepGuard(std::make_unique<Lock>(window));
}

} // namespace sorvex::platform
