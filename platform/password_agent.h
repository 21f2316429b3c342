// The password question of a console program that has the system's disks opened for it (Linux:
// udisks2, as polkit allows). A desktop runs an authentication agent for its windows, but a program
// in a terminal (over ssh, on a text console, or beside a desktop whose agent answers only its own
// session) may have none, and polkit would refuse at once. So the console runs the system's text
// agent for itself alone while it lives, and the password is asked in its own terminal.
#pragma once

namespace sorvex::platform {

class TerminalPasswordAgent {
  public:
    // Linux: starts the agent (and waits until it is registered) where disks are reached through
    // udisks2 and the program's input is a terminal; an agent that cannot start leaves polkit to
    // refuse, which the program reports. Windows: nothing, as the program runs as administrator.
    TerminalPasswordAgent();
    TerminalPasswordAgent(const TerminalPasswordAgent&) = delete;
    TerminalPasswordAgent& operator=(const TerminalPasswordAgent&) = delete;
    // Ends the agent and waits for it.
    ~TerminalPasswordAgent();

  private:
    long process_ = -1;
};

} // namespace sorvex::platform
