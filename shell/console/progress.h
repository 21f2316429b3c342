// What sorvex-install shows while the sequence runs: a bar with percent and speed that redraws
// itself on a terminal, plain lines, one per step, into a file or a pipe.
#pragma once

#include "install/install_step.h"

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace sorvex {

class ConsoleProgress {
  public:
    ConsoleProgress(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}

    void Report(InstallStep step, std::int64_t bytesDone, std::int64_t bytesInAll);

    // The console has no messages to handle; while the tool runs it gives the processor to the
    // tool between two polls instead.
    void ProcessMessages() const;

    // Ends the bar's line, if one is open.
    void Finish();

  private:
    using Clock = std::chrono::steady_clock;

    void DrawBar(std::int64_t bytesDone, std::int64_t bytesInAll);

    std::FILE* out_;
    bool terminal_;
    bool started_ = false;
    bool lineOpen_ = false;
    InstallStep step_ = InstallStep::HoldPlayer;
    Clock::time_point stepStart_;
    Clock::time_point lastDrawn_;
};

// The step as the console names it.
const char* StepName(InstallStep step);

} // namespace sorvex
