// The bar is redrawn at most ten times a second, and always at the end of a transfer, so that the
// terminal costs the copy nothing worth measuring.
#include "shell/console/progress.h"

#include <string>
#include <thread>

namespace sorvex {

namespace {

// The inside of the bar in characters. DrawBar splits it into '#' for the part done and '-' for
// the rest, so the two counts must add up to this.
constexpr int BarWidth = 30;
constexpr auto RedrawInterval = std::chrono::milliseconds(100);
constexpr double MiB = 1024.0 * 1024.0;

} // namespace

// The returned pointers are string literals, so callers may keep them and free nothing. The switch
// has no default, which lets a compiler warn when a new InstallStep is left without a text.
const char* StepName(InstallStep step) {
    switch (step) {
    case InstallStep::HoldPlayer:
        return "Holding the player";
    case InstallStep::CheckRootImages:
        return "Checking the root filesystem images";
    case InstallStep::CheckPayloads:
        return "Checking what the installer carries";
    case InstallStep::NameWorkFiles:
        return "Making the work files";
    case InstallStep::PrepareBootSector:
        return "Preparing the boot sector";
    case InstallStep::CheckPlayerTable:
        return "Checking the player's partition table";
    case InstallStep::SaveFirmwareArea:
        return "Saving the firmware area";
    case InstallStep::CheckOwnSystem:
        return "Checking the player's own system";
    case InstallStep::RunTool:
        return "Building the new firmware";
    case InstallStep::CheckNewFirmware:
        return "Checking the new firmware";
    case InstallStep::PlanWriteOrder:
        return "Planning a safe order of writes";
    case InstallStep::KeepBackup:
        return "Keeping a backup of what will change";
    case InstallStep::CheckPlayerUnchanged:
        return "Checking that the player is unchanged";
    case InstallStep::StageFirmware:
        return "Writing a copy of the new firmware";
    case InstallStep::StartStagedFirmware:
        return "Starting the player from that copy";
    case InstallStep::WriteFirmware:
        return "Writing the new firmware";
    case InstallStep::StartNewFirmware:
        return "Starting the player from the new firmware";
    case InstallStep::RemoveWorkFiles:
        return "Removing the work files";
    case InstallStep::WriteRootImage:
        return "Writing the root filesystem";
    case InstallStep::WriteBootSector:
        return "Writing the new partition table";
    case InstallStep::ChooseBackup:
        return "Checking the backup";
    case InstallStep::CheckRestoreWrites:
        return "Checking what the restore would write";
    case InstallStep::PlanRestoreOrder:
        return "Planning a safe order of writes";
    case InstallStep::RestoreTable:
        return "Writing the backup's partition table";
    case InstallStep::StageOwnSystem:
        return "Writing a copy of the player's own system";
    case InstallStep::StartStagedSystem:
        return "Starting the player from that copy";
    case InstallStep::RestoreFirmwareArea:
        return "Writing the backup's firmware area";
    case InstallStep::StartOwnFirmware:
        return "Starting the player from its own firmware";
    case InstallStep::RestoreCopyPlace:
        return "Writing the backup where the copy was";
    }
    // Reached for a value that names no enumerator. The empty text, rather than null, can still go
    // to a %s.
    return "";
}

// A change of step is noticed by comparing with step_. started_ is needed because step_ begins as
// HoldPlayer: without it a first report of HoldPlayer would look like a step already under way and
// its clock would never be set.
void ConsoleProgress::Report(InstallStep step, std::int64_t bytesDone, std::int64_t bytesInAll) {
    if (!started_ || step != step_) {
        // This leaves the last step's bar standing on its own line. It also clears lineOpen_, so
        // the new step's first draw is not held back by the interval.
        Finish();
        started_ = true;
        step_ = step;
        stepStart_ = Clock::now();
        lastDrawn_ = {};
        // In a file or a pipe the byte counts are dropped. The flush lets a reader at the other
        // end see the step when it starts.
        if (!terminal_) {
            std::fprintf(out_, "%s\n", StepName(step));
            std::fflush(out_);
        }
    }
    if (terminal_) {
        DrawBar(bytesDone, bytesInAll);
    }
}

void ConsoleProgress::DrawBar(std::int64_t bytesDone, std::int64_t bytesInAll) {
    const Clock::time_point now = Clock::now();
    // The report of 0 of 0 at a step's start must not count as complete, hence the test for a
    // known total.
    const bool complete = bytesInAll > 0 && bytesDone >= bytesInAll;
    // Three draws pass: the first on a fresh line, the last of a transfer, and one due by time.
    // After a draw, a report 40 ms later is skipped and one at 100 ms is drawn.
    if (lineOpen_ && !complete && now - lastDrawn_ < RedrawInterval) {
        return;
    }
    lastDrawn_ = now;
    lineOpen_ = true;
    // With no total there is nothing to divide by, so the name stands alone. The carriage return
    // lets a later bar overwrite it.
    if (bytesInAll <= 0) {
        std::fprintf(out_, "\r%-40s", StepName(step_));
        std::fflush(out_);
        return;
    }
    const double fraction = static_cast<double>(bytesDone) / static_cast<double>(bytesInAll);
    // Rounds down: 50 of 200 MiB gives 0.25 * 30 = 7.5, so 7 '#', 23 '-' and 25%. bytesDone must
    // lie between 0 and bytesInAll, which keeps both string lengths from 0 to 30.
    const int filled = static_cast<int>(fraction * BarWidth);
    const double seconds = std::chrono::duration<double>(now - stepStart_).count();
    // The average since the step began, not the speed of the moment: 50 MiB after 10 seconds shows
    // 5.0. The test covers a draw in the same clock tick as the start.
    const double speed = seconds > 0 ? static_cast<double>(bytesDone) / MiB / seconds : 0;
    std::fprintf(out_, "\r%-40s [%s%s] %3d%% %7.1f MiB/s", StepName(step_),
                 std::string(static_cast<std::size_t>(filled), '#').c_str(),
                 std::string(static_cast<std::size_t>(BarWidth - filled), '-').c_str(),
                 static_cast<int>(fraction * 100), speed);
    std::fflush(out_);
}

// Relies on Report having set step_. In other steps it returns at once, so a copy is not slowed by
// a sleep after each block.
void ConsoleProgress::ProcessMessages() const {
    if (step_ == InstallStep::RunTool) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Harmless to repeat: without an open line it writes nothing. DrawBar alone opens one, so plain
// output never gets a stray empty line.
void ConsoleProgress::Finish() {
    if (lineOpen_) {
        std::fprintf(out_, "\n");
        std::fflush(out_);
        lineOpen_ = false;
    }
}

} // namespace sorvex
