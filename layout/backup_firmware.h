// What the checks and the order of a restore need of the firmware area a backup holds, which is
// never held whole (41 MB): its head, with the firmware header and the boot-table sector, and the
// system that boot-table entry 0 describes, gathered from the area's bytes as they stream past.
#pragma once

#include "layout/own_system_check.h"

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace sorvex {

struct BackupFirmware {
    // The area's length: disk bytes FirmwareOffset to PlanEnd.
    std::int64_t AreaLength = 0;
    // The area's bytes up to the end of the boot-table sector.
    std::vector<std::uint8_t> Head;
    // The byte sum of the data that boot-table entry 0 describes, where the head describes a
    // version-3 "!ATA" image whose data end inside the area; 0 otherwise.
    std::uint32_t SystemSum = 0;
    // Those data, zero-filled to whole sectors, where they end inside the stretch an install saves
    // (FirmwareDumpSize), the only one a restore stages a system from; empty otherwise.
    std::vector<std::uint8_t> SystemData;
};

// Gathers a BackupFirmware from the area's bytes, handed over in order from the area's start.
class BackupFirmwareGathering {
  public:
    explicit BackupFirmwareGathering(std::int64_t areaLength);

    void Add(std::span<const std::uint8_t> bytes);
    // Once every byte of the area was added; the gathering is spent.
    BackupFirmware Gathered() && { return std::move(firmware_); }

  private:
    // Where the data lie, from the head once it is whole.
    void Locate();
    // Of the bytes at area offset `at`, those of the data: summed, and kept where they are kept.
    void Take(std::int64_t at, std::span<const std::uint8_t> bytes);

    BackupFirmware firmware_;
    std::int64_t added_ = 0;
    std::int64_t dataBegin_ = 0;
    std::int64_t dataEnd_ = 0;
};

// CheckOwnSystem for the backup's area, seen up to `within` bytes (at most its length).
OwnSystemProblem CheckBackupSystem(const BackupFirmware& firmware, std::int64_t within,
                                   OwnSystem& found);

} // namespace sorvex
