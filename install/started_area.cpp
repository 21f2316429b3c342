// The short read comes first: on every player but one left by a cut install it is all there is.
// The longer one reads what the short one located, no further.
#include "install/started_area.h"

#include "disk/disk_map.h"

namespace sorvex {

TransferResult ReadStartedArea(platform::File& player, std::vector<std::uint8_t>& area,
                               OwnSystem& started, OwnSystemProblem& problem,
                               const ProcessMessagesHook& hook) {
    const auto read = [&](std::int64_t length) {
        // The short area goes before the longer one is made.
        std::vector<std::uint8_t>().swap(area);
        area.resize(static_cast<std::size_t>(length));
        TransferResult failure =
            ReadFromPlayer(player, FirmwareOffset, area, TransferBlockSize, hook);
        if (!failure) {
            problem = CheckOwnSystem(area, started);
        }
        return failure;
    };
    if (TransferResult failure = read(FirmwareDumpSize)) {
        return failure;
    }
    if (problem != OwnSystemProblem::OutsideTheArea) {
        return std::nullopt;
    }
    // Only as far as the data reach where they end inside the stretch: a staged copy lies near
    // its start, and the stretch is 39 MiB.
    const std::int64_t stretch = PlanEnd - FirmwareOffset;
    OwnSystem located{};
    return read(LocateOwnSystem(area, stretch, located) == OwnSystemProblem::None
                    ? (located.dataOffset + located.entry.len + SectorSize - 1) / SectorSize *
                          SectorSize
                    : stretch);
}

} // namespace sorvex
