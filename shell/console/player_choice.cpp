// Several players are listed with their sizes; the question takes the list's number. With --yes
// there is no question, so several players without --drive end the run before anything is held.
#include "shell/console/player_choice.h"

#include <cstdio>
#include <iostream>

namespace sorvex {

namespace {

// Settles which attached player a run works on, and names the mounts it will take down. A path
// given by the caller is looked up first; otherwise the list is printed and the typed number is
// turned back into a path. List and answer both count from 1 over the same vector, so its order
// must not change between them.
void ListPlayers(const std::vector<PlayerDrive>& players) {
    for (std::size_t at = 0; at < players.size(); ++at) {
        std::printf("  %zu. %s, %.1f MiB\n", at + 1, players[at].Path.c_str(),
                    static_cast<double>(players[at].Length) / (1024.0 * 1024.0));
    }
}

} // namespace

std::optional<std::string> ChoosePlayer(const std::vector<PlayerDrive>& players,
                                        const std::string& drivePath, bool mayAsk) {
    if (!drivePath.empty()) {
        for (const PlayerDrive& player : players) {
            // The spelling must match exactly: another path to the same disk is refused.
            if (player.Path == drivePath) {
                return drivePath;
            }
        }
        std::fprintf(stderr, "%s is not an attached player.\n", drivePath.c_str());
        if (!players.empty()) {
            std::fprintf(stderr, "The players attached are:\n");
            std::fflush(stderr);
            ListPlayers(players);
        }
        return std::nullopt;
    }
    // No player at all also returns "", not nullopt, so main still reaches session.Find with the
    // search's notes.
    if (players.size() <= 1) {
        return "";
    }
    std::printf("%zu players are attached:\n", players.size());
    ListPlayers(players);
    if (!mayAsk) {
        std::fprintf(stderr, "Choose the one to install onto with --drive PATH.\n");
        return std::nullopt;
    }
    std::printf("Type the number of the player to install onto: ");
    // The prompt has no newline, so it could stay in the buffer while getline waits.
    std::fflush(stdout);
    std::string answer;
    if (std::getline(std::cin, answer)) {
        for (std::size_t at = 0; at < players.size(); ++at) {
            // Compared as text, so nothing can overflow: "2" picks players[1], while "02", "0" or
            // "2 " picks none.
            if (answer == std::to_string(at + 1)) {
                return players[at].Path;
            }
        }
    }
    std::printf("No player chosen; nothing was written.\n");
    return std::nullopt;
}

void ShowMounts(const std::vector<platform::DriveMount>& mounts) {
    if (mounts.empty()) {
        return;
    }
    std::printf("Mounted now, and unmounted before anything is written:\n");
    for (const platform::DriveMount& mount : mounts) {
        std::printf("  %s on %s\n", mount.Partition.c_str(), mount.MountPoint.c_str());
    }
}

} // namespace sorvex
