// The run of the firmware tool: its payloads brought out, the script written and started, and the
// wait for its end while the caller's messages keep being handled.
#pragma once

#include "work/work_files.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace sorvex {

enum class ToolRunEnd {
    PayloadNotWritten, // a payload could not be brought out; nothing was started
    ScriptNotWritten,  // the script could not be written (or a path not quoted for it); nothing
                       // was started
    NotStarted,        // the command processor could not be started
    Exited,            // the script ended by itself; code is its exit status
    Killed,            // the script was ended by a signal; code is its number
    Lost,              // the system lost track of the script's process
    Stopped,           // stopped at the caller's request; the script and all it started are gone
};

struct ToolRunOutcome {
    ToolRunEnd end = ToolRunEnd::NotStarted;
    int code = 0;
    // The last line that the tool wrote to its standard output or error: its own word on a failure.
    std::string message;
};

// Brings out the tool and its run-time library, then writes the kernel and the loader given, in
// that order, writes the script to ScriptPath, starts it with its output going to ToolMessagesPath,
// and polls for its end with no time-out, calling processMessages between two polls. A script
// whose command processor could not start the tool (ToolNotStartedStatus) is run again after a
// pause of two seconds, three runs at most. When stopRequested says so between two polls, the
// script and everything it started are ended and waited for. Returns in every case. The script's
// exit status is that of its second line, so a caller must still check the new firmware itself.
ToolRunOutcome RunFirmwareTool(const WorkFiles& files, std::span<const std::uint8_t> kernel,
                               std::span<const std::uint8_t> loader,
                               const std::function<void()>& processMessages,
                               const std::function<bool()>& stopRequested = {});

} // namespace sorvex
