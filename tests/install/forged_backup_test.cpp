// Backups made by hand: a backup's hash has no key, so anyone can write a file that passes it.
// What a restore would write from one is held to the rules an install's writes are held to, once
// the player is held and before anything is written; each forgery here carries a valid hash and
// breaks one rule, and is refused with that rule, the disk byte for byte as it was.
#include "disk/disk_map.h"
#include "disk/firmware_format.h"
#include "disk/little_endian.h"
#include "install/player_backup.h"
#include "layout/own_system_check.h"
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/player_disk.h"
#include "tests/install/restore_target.h"

#include <functional>
#include <gtest/gtest.h>

namespace sorvex {
namespace {

// Sets only the type, first sector and sector count; the entry's other bytes stay as the player's
// table had them.
void SetEntry(Sector& sector, int entry, std::uint8_t type, std::uint32_t first,
              std::uint32_t count) {
    const std::size_t at = PartitionEntryOffset(entry);
    sector[at + EntryType] = type;
    PutLe32(sector, at + EntryFirstSector, first);
    PutLe32(sector, at + EntrySectorCount, count);
}

// Where the own system's data lie in the area.
std::int64_t SystemData(const PlayerBackup& backup) {
    OwnSystem own{};
    // The check is run for the offset it fills in, and its verdict is dropped: the area must still
    // be whole here, as BackupOfOriginal leaves it, so the offset is taken before the forgery
    // changes a byte.
    CheckOwnSystem(backup.Area, own);
    return own.dataOffset;
}

// The control for the forgeries below: the same backup, written and restored the same way but left
// unchanged, is accepted. A refusal there therefore comes from the change the case makes, not from
// how the test builds its backups.
TEST(ForgedBackup, TheUnforgedBackupRestores) {
    RestoreTarget target;
    const std::string path =
        target.BackupFile("own.sorvex-backup", BackupBytes(target.player.BackupOfOriginal()));
    const InstallResult restored = target.player.Restore(path);
    ASSERT_TRUE(restored.Succeeded) << Why(restored);
    EXPECT_TRUE(fixtures::ReadFile(target.player.Image()) == target.player.Original());
}

// Each forgery changes either the record in Identity or the bytes in Area, not both, so a
// disagreement between the two is tried from either side: one case puts another firmware under the
// true record, the last one alters the recorded checksum over the true firmware.
TEST(ForgedBackup, EachForgeryIsRefusedWithTheRuleItBreaksAndNothingIsWritten) {
    RestoreTarget target;
    const std::string otherFirmware = target.directory.File("other.firmware");
    ASSERT_TRUE(fixtures::BuildFirmware(otherFirmware, 200000));
    const fixtures::Bytes other = fixtures::ReadFile(otherFirmware);

    struct Case {
        const char* name;
        std::function<void(PlayerBackup&)> forge;
        InstallStep step;
        const char* says;
    };
    // The return type is spelled out as a reference because a lambda would otherwise return a copy
    // of the sector, and the edits made through it would be lost.
    const auto sector = [](PlayerBackup& b) -> Sector& { return b.Identity.SectorZero; };
    const Case cases[] = {
        {"no 55 AA", [&](PlayerBackup& b) { sector(b)[511] = 0; }, InstallStep::CheckRestoreWrites,
         "carries no partition table"},
        {"the firmware partition at sector 64",
         [&](PlayerBackup& b) {
             // One sector past the 63 the rule asks for; the entry's type and count stay, so only
             // the start is wrong.
             PutLe32(sector(b), PartitionEntryOffset(1) + EntryFirstSector, 64);
         },
         InstallStep::CheckRestoreWrites, "does not start at sector 63"},
        {"an extended partition",
         [&](PlayerBackup& b) { SetEntry(sector(b), 3, 0x0F, 40000, 1000); },
         InstallStep::CheckRestoreWrites, "extended partition (entry 3, type 0x0F)"},
        {"no \"iPod\" at byte 71", [&](PlayerBackup& b) { sector(b)[71] = 'X'; },
         InstallStep::CheckRestoreWrites, "the player's signature"},
        {"another disk signature", [&](PlayerBackup& b) { PutLe32(sector(b), 440, 0x12345678); },
         InstallStep::CheckRestoreWrites, "another disk signature (12345678) than this player's"},
        {"a firmware partition too short for its system",
         [&](PlayerBackup& b) {
             // Only the table's count shrinks, to 64 sectors or 32 KiB; the area keeps the whole
             // system, which no longer fits the partition as described.
             PutLe32(sector(b), PartitionEntryOffset(1) + EntrySectorCount, 64);
         },
         InstallStep::CheckRestoreWrites, "does not start a whole system"},
        {"a damaged own system",
         [&](PlayerBackup& b) { b.Area[static_cast<std::size_t>(SystemData(b) + 1000)] ^= 1; },
         InstallStep::CheckRestoreWrites, "checksum does not match"},
        {"another firmware under this player's record",
         [&](PlayerBackup& b) {
             // Cleared first so that nothing of the player's own firmware stays behind the other
             // one's end. Identity.OwnSystem still describes the player's system, which is the
             // mismatch this case is after.
             std::fill(b.Area.begin(), b.Area.end(), 0);
             std::copy(other.begin(), other.end(), b.Area.begin());
         },
         InstallStep::CheckRestoreWrites, "starts another system than the one it records"},
        {"another player's disk length",
         [](PlayerBackup& b) { b.Identity.DiskLength += 32 * fixtures::MiB; },
         InstallStep::CheckRestoreWrites, "it is of another player (its disk is"},
        {"another player's music partition",
         [&](PlayerBackup& b) {
             const std::size_t at = PartitionEntryOffset(2) + EntryFirstSector;
             // Moved by 8 sectors from wherever the player's table puts it, so the case holds for
             // any layout; the count is left alone.
             PutLe32(sector(b), at, GetLe32(sector(b), at) + 8);
         },
         InstallStep::CheckRestoreWrites, "its music partition lies elsewhere"},
        {"another own system recorded", [](PlayerBackup& b) { b.Identity.OwnSystem.chksum ^= 1; },
         InstallStep::CheckRestoreWrites, "own system is not the one the backup holds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so that one forgery does not carry over into the next and hide
        // which rule was broken. The player itself is shared by all the cases, which works because
        // a refused restore leaves its disk as it was.
        PlayerBackup forged = target.player.BackupOfOriginal();
        c.forge(forged);
        // The file's bytes are made after the forging, so the hash covers the forged content and
        // the restore gets as far as the rule under test.
        const std::string path = target.BackupFile("forged.sorvex-backup", BackupBytes(forged));
        target.ExpectRefused(target.player.Restore(path), FailureCause::BackupUnusable, c.step,
                             c.says);
    }
}

} // namespace
} // namespace sorvex
