// The first failure is the one that ends the run: every step after it is skipped, and it carries
// the step it happened in and whether the player had been written by then. The writes follow the
// order their callers give; only the flushes make it durable, so a caller flushes (through
// ReadBackWrites or SwitchBootTable) wherever a later write must not reach the disk before an
// earlier one.
#include "install/held_player.h"

#include "disk/disk_map.h"
#include "disk/firmware_format.h"
#include "install/player_search.h"

#include <algorithm>

namespace sorvex {

namespace {

// A failure on the player's side, sorted by what the system said.
FailureCause PlayerCause(platform::OpenError error, bool writing) {
    switch (error) {
    case platform::OpenError::NotFound:
        return FailureCause::NotFound;
    case platform::OpenError::Busy:
        return FailureCause::InUse;
    case platform::OpenError::Denied:
        return FailureCause::NoRights;
    case platform::OpenError::NotAuthorized:
        return FailureCause::NotAuthorized;
    default:
        return writing ? FailureCause::WriteFailed : FailureCause::PlayerUnreadable;
    }
}

// Two stretches closer than this are read as one: on a player's small disk, reading the gap costs
// less than a trip of the disk's arm.
constexpr std::int64_t ReadThroughGap = 128 * 1024;

// Sectors that already hold their bytes but lie closer than this between two that change are
// written with them: writing them costs less than the trip around them, and a cut that tears one
// tears a sector of the same write, which the order of writes already allows for.
constexpr std::int64_t WriteThroughGap = 64 * 1024;

constexpr const char* ChangedWhileChecked =
    "its first sector or firmware area changed while it was checked";

// The player's disk is in use: which partition, and where it is mounted, as far as can be told.
InstallFailure InUse(const std::string& drivePath) {
    return PlayerInUse(drivePath).value_or(FailureOf(FailureCause::InUse, drivePath));
}

} // namespace

HeldPlayer::HeldPlayer(PlayerDrive drive, InstallCallbacks callbacks)
    : drive_(std::move(drive)), callbacks_(std::move(callbacks)) {}

bool HeldPlayer::Step(InstallStep step, const std::function<bool()>& action) {
    if (StopBefore(step)) {
        return false;
    }
    step_ = step;
    Report(0, 0);
    return action();
}

// The stop request is honoured at every boundary up to the first write.
bool HeldPlayer::StopBefore(InstallStep step) {
    if (written_ || !callbacks_.StopRequested || !callbacks_.StopRequested()) {
        return false;
    }
    step_ = step;
    return !Fail(FailureOf(FailureCause::Stopped));
}

bool HeldPlayer::Fail(InstallFailure failure) {
    failure.Step = step_;
    failure.PlayerWritten = written_;
    failure_ = std::move(failure);
    return false;
}

void HeldPlayer::Report(std::int64_t done, std::int64_t inAll) {
    if (callbacks_.Progress) {
        callbacks_.Progress(step_, done, inAll);
    }
}

ProcessMessagesHook HeldPlayer::Hook() {
    return Hook(true);
}

// Each transfer counts its bytes from 0; a hook may serve several in turn.
ProcessMessagesHook HeldPlayer::Hook(bool countsBytes) {
    return [this, countsBytes, counted = std::int64_t{0}](std::int64_t done,
                                                          std::int64_t inAll) mutable {
        Report(done, inAll);
        if (done < counted) {
            counted = 0;
        }
        if (countsBytes) {
            Moved(done - counted);
        }
        counted = done;
        if (callbacks_.ProcessMessages) {
            callbacks_.ProcessMessages();
        }
    };
}

void HeldPlayer::ExpectToMove(std::int64_t remaining) {
    toMove_ = moved_ + remaining;
    ReportWhole();
}

void HeldPlayer::Moved(std::int64_t bytes) {
    moved_ += bytes;
    ReportWhole();
}

void HeldPlayer::ReportWhole() {
    toMove_ = std::max(toMove_, moved_);
    if (callbacks_.WholeProgress) {
        callbacks_.WholeProgress(moved_, toMove_);
    }
}

InstallFailure HeldPlayer::PlayerFailure(const TransferFailure& failure, bool writing) const {
    return FailureOf(PlayerCause(failure.Error, writing), drive_.Path, "", failure.Position);
}

bool HeldPlayer::Hold() {
    platform::OpenResult held = HoldPlayer(drive_);
    if (held.error == platform::OpenError::Busy) {
        return Fail(InUse(drive_.Path));
    }
    if (held.error != platform::OpenError::None) {
        return Fail(FailureOf(PlayerCause(held.error, false), drive_.Path));
    }
    player_ = std::move(held.file);
    // Where the system cannot tell a disk's identity, its length and sector 0 still have to match.
    if (player_.Identity().value_or(platform::FileIdentity{}) != drive_.Identity ||
        player_.Length() != drive_.Length) {
        return Fail(FailureOf(FailureCause::Changed, drive_.Path,
                              "another disk is now where the player was found"));
    }
    Sector sectorZero{};
    if (const TransferResult failure = ReadFromPlayer(player_, 0, sectorZero, SectorSize)) {
        return Fail(PlayerFailure(*failure, false));
    }
    if (sectorZero != drive_.SectorZero) {
        return Fail(FailureOf(FailureCause::Changed, drive_.Path,
                              "its first sector changed since it was checked"));
    }
    Saw(0, sectorZero);
    return HoldVolumes();
}

// Where the system mounts volumes behind the disk's back (Windows), each volume of the player is
// locked and dismounted for as long as the player is held; one that cannot be is named.
bool HeldPlayer::HoldVolumes() {
    platform::VolumeHold hold = platform::LockDriveVolumes(player_);
    if (!hold.Refused.empty()) {
        return Fail(FailureOf(FailureCause::InUse, hold.Refused));
    }
    volumes_ = std::move(hold.Volumes);
    return true;
}

void HeldPlayer::BeginWriting() {
    if (callbacks_.FirstWriteBegins) {
        callbacks_.FirstWriteBegins();
    }
    written_ = true;
    awake_ = platform::SleepGuard::Hold("Writing to the iPod; wait until it is done");
}

bool HeldPlayer::Flush() {
    if (!unflushed_) {
        return true;
    }
    if (!player_.Flush()) {
        return Fail(FailureOf(PlayerCause(player_.LastError(), true), drive_.Path));
    }
    unflushed_ = false;
    return true;
}

void HeldPlayer::Saw(std::int64_t position, std::span<const std::uint8_t> bytes) {
    known_.Record(position, bytes);
}

bool HeldPlayer::SeeRestOfArea(std::int64_t from,
                               const std::function<void(std::span<const std::uint8_t>)>& take) {
    const TransferResult failure = ReadPlayerInBlocks(
        player_, from, PlanEnd - from, LargeBlockSize, ReadFrom::Cache,
        [&](std::int64_t done, std::span<const std::uint8_t> block) {
            Saw(from + done, block);
            if (take) {
                take(block);
            }
        },
        Hook());
    return !failure || Fail(PlayerFailure(*failure, false));
}

std::vector<DiskStretch> HeldPlayer::WouldChange(std::int64_t position,
                                                 std::span<const std::uint8_t> bytes) const {
    return known_.Differing(position, bytes);
}

TransferResult HeldPlayer::ReadStretches(
    const std::vector<DiskStretch>& stretches,
    const std::function<bool(std::int64_t position, std::span<const std::uint8_t>)>& take) {
    const std::vector<DiskStretch> wanted = Joined(stretches);
    std::vector<DiskStretch> reads;
    for (const DiskStretch& stretch : wanted) {
        if (!reads.empty() && stretch.Begin - reads.back().End < ReadThroughGap) {
            reads.back().End = stretch.End;
        } else {
            reads.push_back(stretch);
        }
    }
    bool going = true;
    auto next = wanted.begin();
    for (const DiskStretch& read : reads) {
        const TransferResult failure = ReadPlayerInBlocks(
            player_, read.Begin, read.End - read.Begin, LargeBlockSize, ReadFrom::Disk,
            [&](std::int64_t done, std::span<const std::uint8_t> block) {
                const std::int64_t blockBegin = read.Begin + done;
                const std::int64_t blockEnd = blockBegin + static_cast<std::int64_t>(block.size());
                for (auto stretch = next;
                     going && stretch != wanted.end() && stretch->Begin < blockEnd; ++stretch) {
                    const std::int64_t begin = std::max(stretch->Begin, blockBegin);
                    const std::int64_t end = std::min(stretch->End, blockEnd);
                    if (begin < end) {
                        Moved(end - begin);
                        going =
                            take(begin, block.subspan(static_cast<std::size_t>(begin - blockBegin),
                                                      static_cast<std::size_t>(end - begin)));
                    }
                }
                while (next != wanted.end() && next->End <= blockEnd) {
                    ++next;
                }
            },
            Hook(false));
        if (failure || !going) {
            return failure;
        }
    }
    return std::nullopt;
}

bool HeldPlayer::StillAsSeen(const std::vector<DiskStretch>& stretches) {
    bool same = true;
    if (const TransferResult failure = ReadStretches(
            stretches, [&](std::int64_t position, std::span<const std::uint8_t> bytes) {
                same = known_.FirstMismatch(position, bytes) < 0;
                return same;
            })) {
        return Fail(PlayerFailure(*failure, false));
    }
    if (!same) {
        return Fail(FailureOf(FailureCause::Changed, drive_.Path, ChangedWhileChecked));
    }
    return true;
}

bool HeldPlayer::WriteChanges(std::int64_t position, std::span<const std::uint8_t> bytes) {
    std::vector<DiskStretch> writes;
    for (const DiskStretch& stretch : known_.Differing(position, bytes)) {
        if (!writes.empty() && stretch.Begin - writes.back().End < WriteThroughGap) {
            writes.back().End = stretch.End;
        } else {
            writes.push_back(stretch);
        }
    }
    // What the run expected of this write, the bytes and their read-back, comes down to what is
    // written.
    std::int64_t skipped = static_cast<std::int64_t>(bytes.size());
    for (const DiskStretch& stretch : writes) {
        skipped -= stretch.End - stretch.Begin;
    }
    toMove_ -= 2 * skipped;
    for (const DiskStretch& stretch : writes) {
        const std::span<const std::uint8_t> piece =
            bytes.subspan(static_cast<std::size_t>(stretch.Begin - position),
                          static_cast<std::size_t>(stretch.End - stretch.Begin));
        if (const TransferResult failure =
                WriteToPlayer(player_, stretch.Begin, piece, LargeBlockSize, Hook())) {
            return Fail(PlayerFailure(*failure, true));
        }
        known_.Record(stretch.Begin, piece);
        unflushed_ = true;
        unproved_.push_back(stretch);
    }
    return true;
}

bool HeldPlayer::ReadBackWrites() {
    if (unproved_.empty()) {
        return true;
    }
    if (!Flush()) {
        return false;
    }
    std::int64_t differsAt = -1;
    const TransferResult failure =
        ReadStretches(unproved_, [&](std::int64_t position, std::span<const std::uint8_t> bytes) {
            differsAt = known_.FirstMismatch(position, bytes);
            return differsAt < 0;
        });
    unproved_.clear();
    if (failure) {
        return Fail(PlayerFailure(*failure, false));
    }
    if (differsAt >= 0) {
        return Fail(FailureOf(FailureCause::ReadBackDiffers, drive_.Path, "", differsAt));
    }
    return true;
}

bool HeldPlayer::WriteAndReadBack(std::int64_t position, std::span<const std::uint8_t> bytes) {
    return WriteChanges(position, bytes) && ReadBackWrites();
}

// The disk's own cache may hold what was written so far; it must be on the medium before the
// player is pointed at it, and the switch itself before anything that relies on it is written.
bool HeldPlayer::SwitchBootTable(const Sector& bootTable) {
    return Flush() &&
           WriteAndReadBack(FirmwareOffset + static_cast<std::int64_t>(BootTableOffset), bootTable);
}

InstallResult HeldPlayer::Finish(bool completed, std::string backupPath, const Sector& sectorZero,
                                 bool eject) {
    InstallResult result{completed, failure_.value_or(InstallFailure{}), std::move(backupPath), {}};
    if (completed) {
        result.Release = ReleasePlayer(std::move(player_), sectorZero, eject);
    }
    player_ = platform::File();
    volumes_ = platform::HeldVolumes();
    awake_ = platform::SleepGuard();
    return result;
}

} // namespace sorvex
