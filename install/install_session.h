// One install or restore, from finding the player to its last write, as both front ends drive it:
// the window from "Next", sorvex-install after its question. The session keeps what the search
// found of the player between the question and the run; the run itself holds the player, and the
// install is given the payloads this installer carries.
#pragma once

#include "install/install_failure.h"
#include "install/install_payloads.h"
#include "install/player_search.h"
#include "install/run_callbacks.h"
#include "platform/drive_mounts.h"
#include "player/player_drive.h"
#include "work/work_files.h"

#include <optional>
#include <string>
#include <vector>

namespace sorvex {

struct InstallRequest {
    // The installer's own file, which ends with the English and then the Japanese root image.
    std::string InstallerPath;
    // Installs the Japanese root image instead of the English one.
    bool Japanese = false;
    // Ejects the player once it is installed.
    bool Eject = true;
    // What to install; nothing: the payloads this installer carries.
    std::optional<InstallPayloads> Payloads{};
};

class InstallSession {
  public:
    explicit InstallSession(InstallRequest request);

    // Finds the player and makes sure no other program has it or one of its partitions in use.
    // Reads only. On success Drive() is the player, as detection saw it. With several players
    // attached it takes the one at drivePath, and fails when none is given. Partitions that the
    // system has mounted are not a failure here: they are in Mounts(), for the front end to offer
    // to unmount; Run refuses the player while they stay mounted.
    std::optional<InstallFailure> Find(const std::string& drivePath = "");
    // The same among the players a search already found.
    std::optional<InstallFailure> Find(const std::vector<PlayerDrive>& players,
                                       const PlayerSearchNotes& notes,
                                       const std::string& drivePath);
    const PlayerDrive& Drive() const { return found_.Drive; }
    const std::vector<platform::DriveMount>& Mounts() const { return found_.Mounts; }

    // Unmounts what Find found mounted (the user agreed to it), then looks again for any other
    // program that has the player in use; the failure names what stays mounted or held.
    std::optional<InstallFailure> UnmountPlayer();

    // Installs the payloads asked for onto the player that Find found: holds it,
    // makes sure it is the disk that was checked and that nothing of it changed, and writes only
    // once every check has passed. Work files named earlier (the window names them when it finds
    // the player) are taken over and removed with the run's own; without them the run names its
    // own. Whatever happened, the work files go and the player is let go.
    InstallResult Run(InstallCallbacks callbacks, WorkFiles named = {});

    // Puts the player back as the backup holds it (backupPath empty: the newest backup of this
    // player, one of its original firmware first), in an order after each write of which the
    // player starts its own system, and reads everything back. On the player that Find found. The
    // backup file is read and checked before the player is held; what it would write is checked
    // against the held player before the first write.
    InstallResult Restore(InstallCallbacks callbacks, std::string backupPath);

    // The backup a window's "Restore" offers to put back: when the player that Find found starts
    // this installer's firmware, the newest kept backup of the player's own firmware that matches
    // it; empty otherwise. Reads only, sharing the player with the system; Restore checks it
    // all again once it holds the player.
    std::string BackupOfOwnFirmware() const;

  private:
    InstallRequest request_;
    FoundPlayer found_;
};

} // namespace sorvex
