/*
 * Finds where two disk images differ and turns that into the shortest list of disk accesses that
 * could have made the change. ChangedSectors' runs feed FloorIo, and the benchmark prices the
 * result with the same model as the recorded run.
 */
#include "bench/microdrive_floor.h"

#include "disk/disk_map.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace sorvex::bench {

std::optional<std::vector<SectorRun>> ChangedSectors(const std::string& before,
                                                     const std::string& after) {
    std::error_code error;
    const std::uintmax_t length = std::filesystem::file_size(before, error);
    if (error || std::filesystem::file_size(after, error) != length || error) {
        return std::nullopt;
    }
    std::ifstream first(before, std::ios::binary);
    std::ifstream second(after, std::ios::binary);
    constexpr std::size_t ChunkSize = 1 << 20;
    std::vector<char> one(ChunkSize);
    std::vector<char> other(ChunkSize);
    std::vector<SectorRun> runs;
    for (std::int64_t position = 0; position < static_cast<std::int64_t>(length);) {
        const auto count = static_cast<std::streamsize>(
            std::min<std::int64_t>(ChunkSize, static_cast<std::int64_t>(length) - position));
        // The count never exceeds what file_size reported, so a short read means an error or a
        // file that shrank.
        if (!first.read(one.data(), count) || !second.read(other.data(), count)) {
            return std::nullopt;
        }
        for (std::streamsize sector = 0; sector < count; sector += SectorSize) {
            // Only the image's last sector can be shorter than SectorSize.
            const std::streamsize size = std::min<std::streamsize>(SectorSize, count - sector);
            if (std::equal(one.begin() + sector, one.begin() + sector + size,
                           other.begin() + sector)) {
                continue;
            }
            const std::int64_t at = position + sector;
            // Runs outlive the chunk loop, so one can grow across a chunk boundary. If sectors 2,
            // 3 and 5 differ, {1024, 512} grows to {1024, 1024} and {2560, 512} starts anew.
            if (!runs.empty() && runs.back().Offset + runs.back().Length == at) {
                runs.back().Length += size;
            } else {
                runs.push_back({at, size});
            }
        }
        position += count;
    }
    return runs;
}

FileIo FloorIo(const std::vector<SectorRun>& changed) {
    FileIo io;
    io.Add({.Kind = AccessKind::Read, .Offset = 0, .Length = SectorSize});
    io.Add(
        {.Kind = AccessKind::Read, .Offset = FirmwareOffset, .Length = PlanEnd - FirmwareOffset});
    for (const SectorRun& run : changed) {
        io.Add({.Kind = AccessKind::Write, .Offset = run.Offset, .Length = run.Length});
    }
    // Added even when no sector changed, after two reads and no writes.
    io.Add({.Kind = AccessKind::Fdatasync});
    return io;
}

} // namespace sorvex::bench
