// The run of the firmware tool: its payloads brought out, the script written and started, and the
// wait for its end while the caller's messages keep being handled.
#pragma once

#include "work/work_files.h"

#include <functional>

namespace sorvex {

enum class ToolRunEnd {
    PayloadNotWritten, // a payload could not be brought out; nothing was started
    ScriptNotWritten,  // the script could not be written (or a path not quoted for it); nothing
                       // was started
    NotStarted,        // the command processor could not be started
    Exited,            // the script ended by itself; code is its exit status
    Killed,            // the script was ended by a signal; code is its number
    Lost,              // the system lost track of the script's process
};

struct ToolRunOutcome {
    ToolRunEnd end = ToolRunEnd::NotStarted;
    int code = 0;
};

// Brings out the tool, its run-time library, the kernel and the loader, in that order, writes the
// script to ScriptPath, starts it, and polls for its end with no time-out, calling processMessages
// between two polls. Returns in every case. The script's exit status is that of its second line,
// so a caller must still check the new firmware itself.
ToolRunOutcome RunFirmwareTool(const WorkFiles& files,
                               const std::function<void()>& processMessages);

} // namespace sorvex
