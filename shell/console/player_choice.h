// sorvex-install's choice among several attached players, and its word on the player's mounted
// partitions before the question.
#pragma once

#include "platform/drive_mounts.h"
#include "player/player_drive.h"

#include <optional>
#include <string>
#include <vector>

namespace sorvex {

// The drive to install onto among the players found: the one --drive named (it must be one of
// them), the one the user picks from the list when several are attached and a question may be
// asked, or "" when there is at most one player and detection decides. Nothing when there is no
// choice to go on with; what went wrong has been said.
std::optional<std::string> ChoosePlayer(const std::vector<PlayerDrive>& players,
                                        const std::string& drivePath, bool mayAsk);

// Lists the player's mounts, which the install takes down once the user agrees.
void ShowMounts(const std::vector<platform::DriveMount>& mounts);

} // namespace sorvex
