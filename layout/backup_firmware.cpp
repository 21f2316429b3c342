// The data are located from the head as CheckOwnSystem would locate them in the whole area; an
// image that the check refuses before its checksum gathers nothing, since nothing of it is used.
#include "layout/backup_firmware.h"

#include "disk/disk_map.h"
#include "disk/firmware_format.h"
#include "disk/sector.h"

#include <algorithm>

namespace sorvex {

namespace {

// Takes a firmware area piece by piece, so that it need not be in memory whole. The head is
// collected first; the boot table entry in it gives the range of the system's data, and from then
// on bytes in that range are summed and, if the range ends early enough, kept. CheckBackupSystem
// compares that sum with the entry's, so the whole area must have been added before it is called.
constexpr auto HeadLength = static_cast<std::int64_t>(BootTableOffset) + SectorSize;

} // namespace

BackupFirmwareGathering::BackupFirmwareGathering(std::int64_t areaLength) {
    firmware_.AreaLength = areaLength;
    firmware_.Head.reserve(static_cast<std::size_t>(std::min(HeadLength, areaLength)));
}

// Pieces must come in order and without gaps, since their position is counted from their sizes
// alone. They may be cut anywhere: one that crosses the end of the head is split there.
void BackupFirmwareGathering::Add(std::span<const std::uint8_t> bytes) {
    const std::int64_t begin = added_;
    const std::int64_t end = begin + static_cast<std::int64_t>(bytes.size());
    added_ = end;
    const std::int64_t headEnd = std::min(HeadLength, firmware_.AreaLength);
    if (begin < headEnd) {
        const auto head = bytes.first(static_cast<std::size_t>(std::min(end, headEnd) - begin));
        firmware_.Head.insert(firmware_.Head.end(), head.begin(), head.end());
        // Holds for one piece only, the one that completes the head. Locate must set the range
        // before Take can clip to it.
        if (end >= headEnd) {
            Locate();
            Take(0, firmware_.Head);
        }
    }
    if (end > headEnd) {
        const std::int64_t from = std::max(begin, headEnd);
        Take(from, bytes.subspan(static_cast<std::size_t>(from - begin)));
    }
}

void BackupFirmwareGathering::Take(std::int64_t at, std::span<const std::uint8_t> bytes) {
    // With data at 1200 to 1800, a piece of 500 bytes at 1000 gives 1200 to 1500: its last 300
    // bytes, copied to the start of SystemData.
    const std::int64_t from = std::max(at, dataBegin_);
    const std::int64_t to = std::min(at + static_cast<std::int64_t>(bytes.size()), dataEnd_);
    if (from >= to) {
        return;
    }
    const auto data =
        bytes.subspan(static_cast<std::size_t>(from - at), static_cast<std::size_t>(to - from));
    firmware_.SystemSum += ByteSum(data);
    if (!firmware_.SystemData.empty()) {
        std::copy(data.begin(), data.end(), firmware_.SystemData.begin() + (from - dataBegin_));
    }
}

void BackupFirmwareGathering::Locate() {
    const std::span<const std::uint8_t> head = firmware_.Head;
    constexpr auto entryEnd = BootTableOffset + ImageEntrySize;
    if (!HasFirmwareHeader(head) || FirmwareVersion(head) != FirmwareVersion3 ||
        head.size() < entryEnd) {
        return;
    }
    const ImageEntry entry = ReadImageEntry(head, BootTableOffset);
    const std::int64_t dataBegin = ImageDataOffset(entry, FirmwareVersion3);
    if (entry.type != AtaImageType || dataBegin + entry.len > firmware_.AreaLength) {
        return;
    }
    dataBegin_ = dataBegin;
    dataEnd_ = dataBegin + entry.len;
    // Data that end later are only summed: SystemData stays empty, which tells Take to copy
    // nothing. The zeros past entry.len fill up the last sector and are not in the sum.
    if (dataEnd_ <= FirmwareDumpSize) {
        firmware_.SystemData.assign(
            static_cast<std::size_t>((entry.len + SectorSize - 1) / SectorSize * SectorSize), 0);
    }
}

OwnSystemProblem CheckBackupSystem(const BackupFirmware& firmware, std::int64_t within,
                                   OwnSystem& found) {
    // A local result leaves found untouched on a refusal.
    OwnSystem located{};
    if (const OwnSystemProblem problem =
            LocateOwnSystem(firmware.Head, std::min(within, firmware.AreaLength), located);
        problem != OwnSystemProblem::None) {
        return problem;
    }
    if (firmware.SystemSum != located.entry.chksum) {
        return OwnSystemProblem::ChecksumMismatch;
    }
    found = located;
    return OwnSystemProblem::None;
}

} // namespace sorvex
