// The player held through one exclusive handle for a whole run, and what an install and a restore
// both do with it: the steps, each of which may be stopped before the first write, the first
// failure with the step it ended and whether the player was written by then, the writes that are
// made durable and read back, and the single-sector switch of what the player starts. A run owns
// one; whatever ends the run, the handle and the locks on the player's volumes go with it.
#pragma once

#include "disk/sector.h"
#include "install/install_failure.h"
#include "install/install_step.h"
#include "install/run_callbacks.h"
#include "platform/drive_volumes.h"
#include "platform/file.h"
#include "player/player_drive.h"
#include "player/transfers.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace sorvex {

class HeldPlayer {
  public:
    HeldPlayer(PlayerDrive drive, InstallCallbacks callbacks);

    // Enters the step and runs it, unless a stop was asked for before it: false when either ended
    // the run.
    bool Step(InstallStep step, const std::function<bool()>& action);
    // Whether a stop asked for before `step` ends the run there; never once writing has begun.
    bool StopBefore(InstallStep step);
    // Records why the run ends, at the step it is in; always false.
    bool Fail(InstallFailure failure);
    void Report(std::int64_t done, std::int64_t inAll);
    // After every block of a transfer: progress, then the front end's pending messages.
    ProcessMessagesHook Hook();
    // A read or write of the player that failed, sorted by what the system said.
    InstallFailure PlayerFailure(const TransferFailure& failure, bool writing) const;

    // Opens the player exclusively and makes sure it is the disk that was checked, with the same
    // first sector.
    bool Hold();
    // The front end is told once, just before the first write; from here on no stop is heeded.
    void BeginWriting();
    // Makes everything written so far durable, the disk's own cache included.
    bool Flush();
    // Writes bytes held in memory to the player, makes them durable and reads them back.
    bool WriteAndReadBack(std::int64_t position, std::span<const std::uint8_t> bytes,
                          std::int64_t blockSize);
    // Makes everything written so far durable, then replaces the boot-table sector.
    bool SwitchBootTable(const Sector& bootTable);

    platform::File& Handle() { return player_; }
    const PlayerDrive& Drive() const { return drive_; }
    const InstallCallbacks& Callbacks() const { return callbacks_; }

    // The run's outcome. A completed run gives the player up with the table it wrote (sectorZero):
    // the system is told of it, and the player is ejected when asked. Either way the player is let
    // go.
    InstallResult Finish(bool completed, std::string backupPath, const Sector& sectorZero,
                         bool eject);

  private:
    bool HoldVolumes();

    PlayerDrive drive_;
    InstallCallbacks callbacks_;
    platform::File player_;
    // Windows: the player's volumes, locked and dismounted from the hold to the end.
    platform::HeldVolumes volumes_;
    InstallStep step_ = InstallStep::HoldPlayer;
    bool written_ = false;
    std::optional<InstallFailure> failure_;
};

} // namespace sorvex
