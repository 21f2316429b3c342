// The player held through one exclusive handle for a whole run, and what an install and a restore
// both do with it: the steps, each of which may be stopped before the first write, the first
// failure with the step it ended and whether the player was written by then, what the run saw on
// the player under the hold, the writes of only what differs from it, made durable and read back,
// and the single-sector switch of what the player starts. A run owns one; whatever ends the run,
// the handle and the locks on the player's volumes go with it.
#pragma once

#include "disk/disk_stretch.h"
#include "disk/sector.h"
#include "install/install_failure.h"
#include "install/install_step.h"
#include "install/known_sectors.h"
#include "install/run_callbacks.h"
#include "platform/drive_volumes.h"
#include "platform/file.h"
#include "platform/sleep_guard.h"
#include "player/player_drive.h"
#include "player/transfers.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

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
    // After every block of a transfer: progress (the step's and the whole run's), then the front
    // end's pending messages.
    ProcessMessagesHook Hook();
    // What the run still has to move from here, as far as it knows now: the whole run's progress
    // is what it moved so far against that and what it moved.
    void ExpectToMove(std::int64_t remaining);
    // Bytes the run moved outside the player's handle: a backup file read, the root image taken
    // from the installer's file.
    void Moved(std::int64_t bytes);
    // A read or write of the player that failed, sorted by what the system said.
    InstallFailure PlayerFailure(const TransferFailure& failure, bool writing) const;

    // Opens the player exclusively and makes sure it is the disk that was checked, with the same
    // first sector.
    bool Hold();
    // The front end is told once, just before the first write; from here on no stop is heeded.
    void BeginWriting();
    // Makes everything written so far durable, the disk's own cache included.
    bool Flush();

    // What a read of the held player found there: a later write of the same bytes is skipped.
    void Saw(std::int64_t position, std::span<const std::uint8_t> bytes);
    // Reads the area from `from` to its end once, through the system's cache: what it holds is
    // remembered as Saw does, and each block handed to `take`; false when a read failed the run.
    bool SeeRestOfArea(std::int64_t from,
                       const std::function<void(std::span<const std::uint8_t>)>& take = {});
    // The stretches that writing bytes at position would change, as far as the run knows the
    // player now.
    std::vector<DiskStretch> WouldChange(std::int64_t position,
                                         std::span<const std::uint8_t> bytes) const;
    // Reads the stretches from the disk itself: true when they hold what the run saw there, a
    // Changed failure when another program has written them since.
    bool StillAsSeen(const std::vector<DiskStretch>& stretches);
    // Writes the sectors of bytes that the player does not hold already, in large blocks; they
    // are durable and proved only by the next ReadBackWrites.
    bool WriteChanges(std::int64_t position, std::span<const std::uint8_t> bytes);
    // Makes every write since the last read-back durable, then reads them back from the disk
    // and holds them to what was written.
    bool ReadBackWrites();
    // Both: the bytes on the player, durable and read back.
    bool WriteAndReadBack(std::int64_t position, std::span<const std::uint8_t> bytes);
    // Makes everything written so far durable, then replaces the boot-table sector: durable and
    // read back before anything else is written.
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
    void ReportWhole();
    // The same, counting the bytes of its transfers towards the whole run's or not (a read of
    // stretches counts only the bytes it was asked for, not the gaps it reads through).
    ProcessMessagesHook Hook(bool countsBytes);
    // Reads the stretches from the disk in large blocks, a short gap between two read through
    // rather than sought over, and hands each piece inside a stretch to `take`: false from it
    // ends the reading.
    TransferResult ReadStretches(
        const std::vector<DiskStretch>& stretches,
        const std::function<bool(std::int64_t position, std::span<const std::uint8_t>)>& take);

    PlayerDrive drive_;
    InstallCallbacks callbacks_;
    platform::File player_;
    // Windows: the player's volumes, locked and dismounted from the hold to the end.
    platform::HeldVolumes volumes_;
    // The machine kept awake from the first write until the player is let go.
    platform::SleepGuard awake_;
    InstallStep step_ = InstallStep::HoldPlayer;
    bool written_ = false;
    std::optional<InstallFailure> failure_;
    KnownSectors known_;
    // The whole run's progress in bytes: moved so far, and all it expects to move.
    std::int64_t moved_ = 0;
    std::int64_t toMove_ = 0;
    // Written since the last flush, and since the last read-back.
    bool unflushed_ = false;
    std::vector<DiskStretch> unproved_;
};

} // namespace sorvex
