// The system calls the console control handler on a thread of its own. After the close, log-off
// and shut-down events it ends the process as soon as the handler returns, so there the handler
// never returns: the process ends when the program has cleaned up and main returns, or when the
// system's own time-out runs out.
#include "platform/interrupts.h"

#include <atomic>
#include <windows.h>

namespace sorvex::platform {

namespace {

std::atomic<int> count{0};
std::atomic<int> first{0};
std::atomic<HANDLE> wake{nullptr};
std::atomic<bool> caught{false};

BOOL WINAPI OnControl(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        break;
    default:
        return FALSE;
    }
    int none = 0;
    first.compare_exchange_strong(none, static_cast<int>(event) + 1);
    count.fetch_add(1);
    if (const HANDLE ready = wake.load()) {
        SetEvent(ready);
    }
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        return TRUE;
    }
    Sleep(INFINITE);
    return TRUE;
}

} // namespace

void CatchInterrupts() {
    if (caught.exchange(true)) {
        return;
    }
    wake.store(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    SetConsoleCtrlHandler(OnControl, TRUE);
}

int InterruptCount() {
    return count.load();
}

int FirstInterrupt() {
    return first.load();
}

void EndAsInterrupted() {
    if (first.load() == 0) {
        return;
    }
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

std::intptr_t InterruptWakeHandle() {
    const HANDLE event = wake.load();
    return event == nullptr ? -1 : reinterpret_cast<std::intptr_t>(event);
}

void ClearInterruptWake() {
    if (const HANDLE event = wake.load()) {
        ResetEvent(event);
    }
}

} // namespace sorvex::platform
