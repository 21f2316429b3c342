// The short read comes first: on every player but one left by a cut install it is all there is.
#include "install/started_area.h"

#include "disk/disk_map.h"

namespace sorvex {

TransferResult ReadStartedArea(platform::File& player, std::vector<std::uint8_t>& area,
                               OwnSystem& started, OwnSystemProblem& problem,
                               const ProcessMessagesHook& hook) {
    problem = OwnSystemProblem::OutsideTheArea;
    for (const std::int64_t length : {FirmwareDumpSize, PlanEnd - FirmwareOffset}) {
        if (problem != OwnSystemProblem::OutsideTheArea) {
            break;
        }
        area.assign(static_cast<std::size_t>(length), 0);
        if (TransferResult failure =
                ReadFromPlayer(player, FirmwareOffset, area, TransferBlockSize, hook)) {
            return failure;
        }
        problem = CheckOwnSystem(area, started);
    }
    return std::nullopt;
}

} // namespace sorvex
