// What a restore keeps of a backup's firmware area, gathered as the area streams past, against
// the check of the whole area: the same verdict and the same system, wherever the system's data
// lie (in the area's head, straddling the end of the saved stretch, past the area) and in whatever
// pieces the area comes.
#include "disk/disk_map.h"
#include "disk/firmware_format.h"
#include "disk/little_endian.h"
#include "layout/backup_firmware.h"
#include "layout/own_system_check.h"
#include "tests/fixtures/bytes.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace sorvex {
namespace {

using fixtures::Bytes;

constexpr std::size_t EntryAt = BootTableOffset;
// Past the saved stretch, so that a system can lie beyond it and still inside the area.
constexpr std::int64_t AreaLength = FirmwareDumpSize + 3 * TransferBlockSize + 1000;

// Patterned bytes with a version-3 header and boot-table entry 0 describing the data from
// dataAt, length bytes, with their right checksum.
Bytes AreaWithSystemAt(std::uint32_t dataAt, std::uint32_t length) {
    Bytes area = fixtures::PatternBytes(AreaLength, 31);
    const std::string magic = "]ih[";
    std::copy(magic.begin(), magic.end(), area.begin() + FirmwareMagicOffset);
    PutLe32(area, 0x108, 0x0003010C);
    std::fill(area.begin() + EntryAt, area.begin() + EntryAt + ImageEntrySize, std::uint8_t{0});
    const std::string type = "!ATA";
    std::copy(type.begin(), type.end(), area.begin() + EntryAt);
    PutLe32(area, EntryAt + ImageEntryDevOffset, dataAt - Version3DataShift);
    PutLe32(area, EntryAt + ImageEntryLen, length);
    PutLe32(area, EntryAt + ImageEntryEntryOffset, 0x10);
    const auto end = std::min<std::int64_t>(dataAt + std::int64_t{length}, AreaLength);
    if (dataAt < AreaLength) {
        PutLe32(area, EntryAt + ImageEntryChksum,
                ByteSum(std::span(area).subspan(dataAt, static_cast<std::size_t>(end - dataAt))));
    }
    return area;
}

BackupFirmware Gathered(const Bytes& area, std::size_t piece) {
    BackupFirmwareGathering gathering(AreaLength);
    for (std::size_t at = 0; at < area.size(); at += piece) {
        gathering.Add(std::span(area).subspan(at, std::min(piece, area.size() - at)));
    }
    return std::move(gathering).Gathered();
}

TEST(BackupFirmware, GivesWhatTheCheckOfTheWholeAreaGives) {
    struct Case {
        const char* name;
        std::uint32_t dataAt;
        std::uint32_t length;
    };
    const Case cases[] = {
        {"behind the boot table", 0x4600, 100000},
        {"inside the head, before the boot table", 0x200, 0x3000},
        {"across the head's end", 0x4300, 100000},
        {"ending where the saved stretch does", FirmwareDumpSize - 50000, 50000},
        {"straddling the end of the saved stretch", FirmwareDumpSize - 50000, 50001},
        {"past the area", static_cast<std::uint32_t>(AreaLength - 1000), 1001},
    };
    for (const Case& c : cases) {
        const Bytes area = AreaWithSystemAt(c.dataAt, c.length);
        for (const std::size_t piece : {std::size_t{TransferBlockSize}, std::size_t{1000}}) {
            SCOPED_TRACE(std::string(c.name) + ", in pieces of " + std::to_string(piece));
            const BackupFirmware firmware = Gathered(area, piece);
            EXPECT_EQ(firmware.Head.size(), EntryAt + SectorSize);
            for (const std::int64_t within : {FirmwareDumpSize, AreaLength}) {
                OwnSystem whole{};
                OwnSystem gathered{};
                const OwnSystemProblem problem =
                    CheckOwnSystem(std::span(area).first(static_cast<std::size_t>(within)), whole);
                EXPECT_EQ(CheckBackupSystem(firmware, within, gathered), problem);
                EXPECT_EQ(gathered.entry, whole.entry);
                EXPECT_EQ(gathered.dataOffset, whole.dataOffset);
            }
            if (c.dataAt + std::int64_t{c.length} <= FirmwareDumpSize) {
                Bytes data(area.begin() + c.dataAt, area.begin() + c.dataAt + c.length);
                data.resize((data.size() + SectorSize - 1) / SectorSize * SectorSize, 0);
                EXPECT_TRUE(firmware.SystemData == data);
            } else {
                EXPECT_TRUE(firmware.SystemData.empty());
            }
        }
    }
}

// A byte changed anywhere in the data, in the head or past it, is a checksum that does not match;
// one just outside them is not.
TEST(BackupFirmware, ASumOverTheWrongBytesDoesNotComeOutRight) {
    constexpr std::size_t DataAt = 0x4300;
    constexpr std::size_t Length = 100000;
    const Bytes good = AreaWithSystemAt(DataAt, Length);
    struct Case {
        std::size_t changed;
        OwnSystemProblem problem;
    };
    for (const Case& c : {Case{DataAt - 1, OwnSystemProblem::None},
                          Case{DataAt, OwnSystemProblem::ChecksumMismatch},
                          Case{EntryAt + SectorSize, OwnSystemProblem::ChecksumMismatch},
                          Case{DataAt + Length - 1, OwnSystemProblem::ChecksumMismatch},
                          Case{DataAt + Length, OwnSystemProblem::None}}) {
        SCOPED_TRACE(c.changed);
        Bytes area = good;
        area[c.changed] ^= 0x5A;
        OwnSystem found{};
        EXPECT_EQ(CheckBackupSystem(Gathered(area, TransferBlockSize), AreaLength, found),
                  c.problem);
    }
}

} // namespace
} // namespace sorvex
