// Ctrl-C ends the wait as it ends the program before its question: nothing is held yet that a
// write could reach, so the process may end by the signal at once.
#include "shell/console/player_wait.h"

#include "install/player_search.h"
#include "platform/drive_watch.h"

#include <cstdio>
#include <optional>

namespace sorvex {

std::vector<PlayerDrive> FindPlayersOrWait(bool wait, Operation operation,
                                           PlayerSearchNotes& notes) {
    // Watched from before the first search, so that a player attached meanwhile is not missed.
    std::optional<platform::DriveWatch> watch;
    if (wait) {
        watch.emplace();
    }
    std::vector<PlayerDrive> players = FindPlayers(notes);
    if (!players.empty() || !watch) {
        return players;
    }
    const InstallFailure failure = NoPlayer(notes);
    std::fprintf(stderr, "%s. %s\n", ReasonFor(failure, operation).English.c_str(),
                 AdviceFor(failure, operation).c_str());
    std::printf("Waiting for an iPod to be attached (Ctrl-C to stop)\n");
    std::fflush(stdout);
    while (players.empty()) {
        watch->WaitForChange();
        notes = {};
        players = FindPlayers(notes);
    }
    return players;
}

} // namespace sorvex
