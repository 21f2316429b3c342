// The install sequence that both front ends run: the window on "Next", and sorvex-install. Every
// check comes before the first write to the player; a failure before it leaves the player as it
// was, and every outcome leaves no work file behind.
#pragma once

#include "work/work_files.h"

#include <cstdint>
#include <functional>
#include <string>

namespace sorvex {

// The steps in the order they run. Those up to CheckNewFirmware only read the player.
enum class InstallStep {
    FindPlayer,        // the player is found again
    CheckRootImages,   // the installer's file carries both root images
    PrepareBootSector, // the template with the player's own music position
    CheckPlayerTable,  // the player's own partition table fits the plan
    SaveFirmwareArea,
    RunTool,
    CheckNewFirmware, // built, well formed, and no larger than the firmware partition
    WriteBootSector,  // the first write to the player
    WriteFirmware,
    RemoveWorkFiles,
    WriteRootImage,
};

struct InstallRequest {
    // The installer's own file, which ends with the English and then the Japanese root image.
    std::string InstallerPath;
    // Installs the Japanese root image instead of the English one.
    bool Japanese = false;
};

struct InstallCallbacks {
    // Lets the front end handle what is pending (a window's messages); called after every block
    // copied and every poll of the tool.
    std::function<void()> ProcessMessages;
    // At the start of every step with bytes 0 of 0, and after every block of a transfer with the
    // bytes copied so far and in all.
    std::function<void(InstallStep step, std::int64_t bytesDone, std::int64_t bytesInAll)> Progress;
    // Asked at every step boundary before the first write; true ends the sequence there with the
    // player untouched.
    std::function<bool()> StopRequested;
    // Called once, just before the first write to the player; from here on the sequence can no
    // longer be stopped.
    std::function<void()> FirstWriteBegins;
};

struct InstallResult {
    bool Succeeded = false;
    // The step that failed or before which the sequence was stopped.
    InstallStep FailedStep = InstallStep::FindPlayer;
    bool Stopped = false;
    // Whether anything had been written to the player when the sequence ended.
    bool PlayerWritten = false;
    // One line for the user; the Japanese one in Shift-JIS. Empty on success.
    std::string ReasonEnglish;
    std::string ReasonJapanese;
};

// Runs the sequence with the work files named by NameWorkFiles; removes them (and empties the
// record) in every outcome.
InstallResult RunInstallSequence(const InstallRequest& request, WorkFiles& files,
                                 const InstallCallbacks& callbacks);

} // namespace sorvex
