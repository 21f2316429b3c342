// The user's interrupts are counted and left to the program to act on at a safe point, so that
// none can end the installer half-way through writing the player's disk.
#pragma once

#include <cstdint>

namespace sorvex::platform {

// From here on SIGINT, SIGTERM and SIGHUP (Windows: Ctrl-C, Ctrl-Break and the console's close,
// log-off and shut-down events) no longer end the process: each is counted instead. A signal that
// the process was started with ignored (a background job's SIGINT, nohup's SIGHUP) stays ignored,
// as does Ctrl-C on Windows when the process was started with it ignored. Calling it again does
// nothing.
void CatchInterrupts();

// How many interrupts have arrived since CatchInterrupts.
int InterruptCount();

// What the first interrupt was, 0 while none has arrived: its signal number on POSIX; on Windows
// the control event's number + 1. Only good for telling EndAsInterrupted how to end.
int FirstInterrupt();

// Ends the process the way the first interrupt asked it to, once the program has cleaned up:
// POSIX: the signal's default action is restored and the signal raised again, so that a parent
// shell learns of it; Windows: ExitProcess(STATUS_CONTROL_C_EXIT), as the system's own handler
// ends a console process. Returns only when no interrupt has arrived.
void EndAsInterrupted();

// For an event loop to wait on beside its own events; ready from the first interrupt until
// ClearInterruptWake. POSIX: a descriptor that becomes readable (non-blocking, closed on exec);
// Windows: a manual-reset event's handle. -1 before CatchInterrupts.
std::intptr_t InterruptWakeHandle();

// Makes the wake handle not ready again. An interrupt that arrives after the loop saw the handle
// ready is still counted: read InterruptCount after clearing, not before.
void ClearInterruptWake();

} // namespace sorvex::platform
