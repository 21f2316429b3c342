// On Windows the console runs as administrator, who opens disks directly: no password is asked on
// the way to one.
#include "platform/password_agent.h"

namespace sorvex::platform {

TerminalPasswordAgent::TerminalPasswordAgent() = default;

TerminalPasswordAgent::~TerminalPasswordAgent() = default;

} // namespace sorvex::platform
