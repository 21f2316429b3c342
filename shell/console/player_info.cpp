// Nothing is asked, so several players need no choice: each is shown in drive order. The console
// speaks English, as for everything else it prints.
#include "shell/console/player_info.h"

#include "install/install_failure.h"
#include "install/player_info.h"
#include "install/player_search.h"
#include "player/find_player.h"
#include "shell/texts/install_reasons.h"
#include "shell/texts/player_info_text.h"

#include <cstdio>
#include <vector>

namespace sorvex {

bool ShowPlayerInfo(const std::vector<PlayerDrive>& players, const PlayerSearchNotes& notes,
                    const std::string& drivePath) {
    if (players.empty()) {
        const InstallFailure failure = NoPlayer(notes);
        std::fprintf(stderr, "%s. %s\n", ReasonFor(failure).English.c_str(),
                     AdviceFor(failure).c_str());
        return false;
    }
    bool shown = false;
    for (const PlayerDrive& player : players) {
        if (!drivePath.empty() && player.Path != drivePath) {
            continue;
        }
        std::printf("%s%s", shown ? "\n" : "",
                    PlayerInfoText(ReadPlayerInfo(player), false).c_str());
        shown = true;
    }
    if (!shown) {
        std::fprintf(stderr, "%s is not an attached player.\n", drivePath.c_str());
    }
    return shown;
}

} // namespace sorvex
