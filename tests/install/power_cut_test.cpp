// A power cut after any write of an install, a reinstall or a restore, or in the middle of one, on
// several simulated players: every state the disk can be left in starts the player's own system.
// Between two flushes the disk may keep any subset of the writes, not only the first ones: the
// states judged are every prefix and torn write, no write and all of them, and many subsets drawn
// at random, in each interval between flushes.
// The writes are taken from the platform layer's journal of a real install with the real tool; the
// journal is first shown complete (replayed onto the disk as it was, it gives the installed disk),
// and the installed disk is shown to be what writing the firmware, root image and table straight
// would have made.
#include "disk/boot_sector_template.h"
#include "disk/disk_map.h"
#include "disk/firmware_format.h"
#include "disk/little_endian.h"
#include "install/chosen_system.h"
#include "install/install_session.h"
#include "layout/boot_sector.h"
#include "payload/catalogue/carried_payloads.h"
#include "payload/catalogue/payload_store.h"
#include "tests/fixtures/boot_model.h"
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/disk_journal.h"
#include "tests/fixtures/player_test_disk.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace sorvex {
namespace {

using fixtures::Bytes;
using fixtures::PlayerDiskSpec;
using fixtures::Quoted;

class Player {
  public:
    // payloads: what the user chose to install; nothing: what the installer carries.
    Player(const fixtures::TestDirectory& directory, const PlayerDiskSpec& spec,
           std::optional<InstallPayloads> payloads = std::nullopt)
        : directory_(directory), disk_(directory, spec),
          ownSystem_(fixtures::StartedImage(disk_.Original())), payloads_(std::move(payloads)) {}

    const std::string& Image() const { return disk_.Image(); }
    const Bytes& Original() const { return disk_.Original(); }

    InstallResult Install() {
        InstallSession session({DELIVERED_INSTALLER, false, true, payloads_});
        if (std::optional<InstallFailure> failure = session.Find()) {
            return {false, *failure, "", {}};
        }
        return session.Run({});
    }

    InstallResult Restore() {
        InstallSession session({DELIVERED_INSTALLER, false});
        if (std::optional<InstallFailure> failure = session.Find()) {
            return {false, *failure, "", {}};
        }
        return session.Restore({}, "");
    }

    fixtures::PlayerStart Start(std::span<const std::uint8_t> disk) const {
        return fixtures::StartPlayer(
            disk, ownSystem_, loader_,
            payloads_ ? std::span<const std::uint8_t>(payloads_->Kernel.Bytes) : CarriedKernel());
    }

    // What writing the new table, the tool's firmware and the English root image straight to
    // their places makes of the disk as it was; bytes: how many that writes.
    Bytes WrittenStraight(const Bytes& before, std::int64_t& bytes) const {
        Bytes disk = before;
        Sector sectorZero{};
        std::copy_n(before.begin(), SectorSize, sectorZero.begin());
        const Sector table = WithMusicPosition(BootSectorTemplate, sectorZero);
        std::copy(table.begin(), table.end(), disk.begin());

        const std::string area = directory_.File("straight-area");
        const std::string image = directory_.File("straight-image");
        const std::string kernel = directory_.File("straight-kernel");
        const std::string loader = directory_.File("straight-loader");
        const std::string firmware = directory_.File("straight-firmware");
        fixtures::WriteFile(area, Bytes(before.begin() + FirmwareOffset,
                                        before.begin() + FirmwareOffset + FirmwareDumpSize));
        fixtures::WriteFile(kernel, Bytes(CarriedKernel().begin(), CarriedKernel().end()));
        fixtures::WriteFile(loader, loader_);
        const std::string tool = Quoted(BOOTMERGE) + " -g mini -o ";
        EXPECT_EQ(
            fixtures::Run(tool + Quoted(image) + " -e 0 " + Quoted(area) + fixtures::DiscardOutput),
            0);
        EXPECT_EQ(fixtures::Run(tool + Quoted(firmware) + " -i " + Quoted(image) + " -l " +
                                Quoted(kernel) + " " + Quoted(loader) + fixtures::DiscardOutput),
                  0);
        Bytes built = fixtures::ReadFile(firmware);
        built.resize((built.size() + TransferBlockSize - 1) / TransferBlockSize * TransferBlockSize,
                     0);
        std::copy(built.begin(), built.end(), disk.begin() + FirmwareOffset);
        const Bytes root = fixtures::ReadFile(ENGLISH_IMAGE);
        std::copy(root.begin(), root.end(), disk.begin() + LinuxOffset);
        bytes = SectorSize + static_cast<std::int64_t>(built.size() + root.size());
        return disk;
    }

  private:
    const fixtures::TestDirectory& directory_;
    fixtures::PlayerTestDisk disk_;
    Bytes ownSystem_;
    Bytes loader_ = DecodedLoader();
    std::optional<InstallPayloads> payloads_;
};

constexpr int RandomSubsetsPerInterval = 48;

// Puts back what the writes covered, from the disk as it was before them.
void Undo(Bytes& disk, const Bytes& before, const std::vector<fixtures::JournalEntry>& journal,
          const std::vector<std::size_t>& writes) {
    for (const std::size_t write : writes) {
        const fixtures::JournalEntry& entry = journal[write];
        std::copy_n(before.begin() + entry.position, entry.bytes.size(),
                    disk.begin() + entry.position);
    }
}

// Replays the journal onto the disk as it was before the install, interval by interval between its
// flushes, judging the player in every state a cut in that interval can leave; returns the states
// judged.
int ExpectEveryCutStartsTheOwnSystem(const Player& player, const Bytes& before,
                                     const std::vector<fixtures::JournalEntry>& journal) {
    Bytes disk(before.begin(), before.begin() + PlanEnd);
    int judged = 0;
    const auto judge = [&](std::size_t write, const std::string& how) {
        ++judged;
        EXPECT_TRUE(player.Start(disk).OwnSystem)
            << how << " write " << write << " of " << journal.size() << " (at byte "
            << (write < journal.size() ? journal[write].position : -1) << ")";
    };
    judge(0, "before");
    std::mt19937 random(1);
    for (const std::vector<std::size_t>& interval : fixtures::FlushIntervals(journal)) {
        const Bytes start = disk;
        for (const std::size_t write : interval) {
            const std::int64_t torn = fixtures::TornSectors(journal[write]);
            if (torn > 0) {
                fixtures::Replay(disk, journal[write], torn);
                judge(write, "torn in");
            }
            fixtures::Replay(disk, journal[write]);
            judge(write + 1, "after");
        }
        if (interval.size() < 2) {
            continue;
        }
        const Bytes end = disk;
        Undo(disk, start, journal, interval);
        for (int draw = 0; draw < RandomSubsetsPerInterval; ++draw) {
            std::vector<std::size_t> kept;
            std::string which;
            for (const std::size_t write : interval) {
                if (random() % 2 == 0) {
                    fixtures::Replay(disk, journal[write]);
                    kept.push_back(write);
                    which += " " + std::to_string(write);
                }
            }
            judge(interval.front(), "a subset {" + which + " } from");
            Undo(disk, start, journal, kept);
        }
        for (const std::size_t write : interval) {
            fixtures::Replay(disk, journal[write]);
        }
        EXPECT_TRUE(disk == end);
    }
    return judged;
}

// Installs with the journal on; the journal, complete, and the disk before.
struct JournaledInstall {
    Bytes before;
    Bytes after;
    std::vector<fixtures::JournalEntry> journal;
};

JournaledInstall InstallWithJournal(Player& player, bool restore = false) {
    JournaledInstall install;
    install.before = fixtures::ReadFile(player.Image());
    {
        fixtures::DiskJournal journal(player.Image());
        const InstallResult result = restore ? player.Restore() : player.Install();
        EXPECT_TRUE(result.Succeeded)
            << static_cast<int>(result.Failure.Cause) << " " << result.Failure.Detail;
        install.journal = journal.Entries();
    }
    install.after = fixtures::ReadFile(player.Image());
    Bytes replayed = install.before;
    for (const fixtures::JournalEntry& entry : install.journal) {
        fixtures::Replay(replayed, entry);
    }
    EXPECT_TRUE(replayed == install.after) << "the journal misses a write";
    return install;
}

struct SimulatedPlayer {
    const char* name;
    std::int64_t systemImageLength;
};

class PowerCut : public ::testing::TestWithParam<SimulatedPlayer> {};

TEST_P(PowerCut, EveryCutOfAnInstallStartsTheOwnSystem) {
    fixtures::TestDirectory directory;
    PlayerDiskSpec spec;
    spec.systemImageLength = GetParam().systemImageLength;
    Player player(directory, spec);
    ASSERT_TRUE(player.Start(player.Original()).OwnSystem);

    const JournaledInstall install = InstallWithJournal(player);
    ASSERT_FALSE(install.journal.empty());
    std::int64_t straight = 0;
    EXPECT_TRUE(install.after == player.WrittenStraight(install.before, straight))
        << "the install's final bytes are not the firmware, root image and table written straight";
    const fixtures::PlayerStart installed = player.Start(install.after);
    EXPECT_TRUE(installed.OwnSystem && installed.Linux);

    const int judged = ExpectEveryCutStartsTheOwnSystem(player, install.before, install.journal);
    std::int64_t bytes = 0;
    for (const fixtures::JournalEntry& entry : install.journal) {
        bytes += static_cast<std::int64_t>(entry.bytes.size());
    }
    std::cout << GetParam().name << ": " << install.journal.size() << " writes and flushes of "
              << bytes << " bytes (writing straight: " << straight << "), " << judged
              << " states judged\n";
}

// Installing again over an install: the firmware partition is already the new size, so the
// staged copy goes behind both firmwares inside it.
TEST_P(PowerCut, EveryCutOfAReinstallStartsTheOwnSystem) {
    fixtures::TestDirectory directory;
    PlayerDiskSpec spec;
    spec.systemImageLength = GetParam().systemImageLength;
    Player player(directory, spec);
    ASSERT_TRUE(player.Install().Succeeded);

    const JournaledInstall install = InstallWithJournal(player);
    const fixtures::PlayerStart installed = player.Start(install.after);
    EXPECT_TRUE(installed.OwnSystem && installed.Linux);
    const int judged = ExpectEveryCutStartsTheOwnSystem(player, install.before, install.journal);
    std::cout << GetParam().name << " again: " << install.journal.size() << " writes, " << judged
              << " states judged\n";
}

// Restoring the backup an install kept: the copy of the player's own system goes behind the
// installed firmware, and the disk ends as it was before the install.
TEST_P(PowerCut, EveryCutOfARestoreStartsTheOwnSystem) {
    fixtures::TestDirectory directory;
    PlayerDiskSpec spec;
    spec.systemImageLength = GetParam().systemImageLength;
    Player player(directory, spec);
    ASSERT_TRUE(player.Install().Succeeded);

    const JournaledInstall restore = InstallWithJournal(player, true);
    EXPECT_TRUE(restore.after == player.Original()) << "not the disk as it was before the install";
    const int judged = ExpectEveryCutStartsTheOwnSystem(player, restore.before, restore.journal);
    std::cout << GetParam().name << " restored: " << restore.journal.size() << " writes, " << judged
              << " states judged\n";
}

INSTANTIATE_TEST_SUITE_P(SimulatedPlayers, PowerCut,
                         ::testing::Values(SimulatedPlayer{"Small", 64 * 1024 + 300},
                                           SimulatedPlayer{"LikeTheFixture",
                                                           1 * fixtures::MiB + 12345},
                                           SimulatedPlayer{"Large", 3 * fixtures::MiB + 4321}),
                         [](const auto& param) { return std::string(param.param.name); });

// A kernel and a root image that the user chose go through the same order: here a kernel of
// 300 KiB and a root image whose file system ends at 6,144,000 bytes, so that the staged copy lies
// under a root image shorter than the partition, and what lies behind it stays as it was.
TEST(PowerCutWithAChosenSystem, EveryCutStartsTheOwnSystem) {
    fixtures::TestDirectory directory;
    Bytes kernel(300 * 1024);
    for (std::size_t i = 0; i < kernel.size(); ++i) {
        kernel[i] = static_cast<std::uint8_t>(i * 2654435761U >> 24);
    }
    PutLe32(kernel, 0, 0xEAFFFFFE); // a branch to itself, as the raw image's first word
    const std::string kernelFile = directory.File("chosen-kernel");
    fixtures::WriteFile(kernelFile, kernel);
    // The carried image made to end early: its superblock's block count of 1 KiB blocks cut.
    constexpr std::uint32_t Blocks = 6000;
    Bytes image = fixtures::ReadFile(ENGLISH_IMAGE);
    PutLe32(image, 1024 + 4, Blocks);
    const std::string imageFile = directory.File("chosen-root.img");
    fixtures::WriteFile(imageFile, image);
    const ChosenSystem chosen = ChooseSystem({.KernelPath = kernelFile, .RootImagePath = imageFile},
                                             CarriedInstallPayloads(DELIVERED_INSTALLER, false));
    ASSERT_TRUE(chosen.Accepted());
    ASSERT_EQ(chosen.RootImage->Image.FileSystemSize, std::int64_t{Blocks} * 1024);

    Player player(directory, PlayerDiskSpec{}, chosen.Payloads);
    const JournaledInstall install = InstallWithJournal(player);
    const fixtures::PlayerStart installed = player.Start(install.after);
    EXPECT_TRUE(installed.OwnSystem && installed.Linux);
    const auto written = static_cast<std::ptrdiff_t>(Blocks) * 1024;
    EXPECT_TRUE(
        std::equal(image.begin(), image.begin() + written, install.after.begin() + LinuxOffset));
    EXPECT_TRUE(std::equal(install.after.begin() + LinuxOffset + written,
                           install.after.begin() + PlanEnd,
                           install.before.begin() + LinuxOffset + written))
        << "the partition behind the chosen image changed";
    ExpectEveryCutStartsTheOwnSystem(player, install.before, install.journal);
}

// Where a cut leaves the player in each state of the install's writes: after the first block of
// the staged copy, just before and just after each boot-table switch, half way through the new
// firmware and the root image, and just before the new table.
std::vector<std::size_t> CutPoints(const std::vector<fixtures::JournalEntry>& journal) {
    std::vector<std::size_t> switches;
    for (std::size_t write = 0; write < journal.size(); ++write) {
        if (journal[write].position ==
                FirmwareOffset + static_cast<std::int64_t>(BootTableOffset) &&
            journal[write].bytes.size() == SectorSize) {
            switches.push_back(write);
        }
    }
    if (switches.size() != 2) {
        ADD_FAILURE() << "the journal holds " << switches.size() << " boot-table switches";
        return {};
    }
    std::size_t last = journal.size() - 1;
    while (journal[last].flush) {
        --last;
    }
    return {1,
            switches[0],
            switches[0] + 1,
            (switches[0] + switches[1]) / 2,
            switches[1] + 1,
            (switches[1] + last) / 2,
            last};
}

// A person runs the install again after a pulled cable: it finishes, and the disk ends byte for
// byte as an install that was never cut leaves it. Without the backup that holds the player's own
// firmware, a player that starts the staged copy is refused untouched, saying what happened.
TEST(CutInstall, RunAgainFinishesAsAnInstallThatWasNeverCut) {
    fixtures::TestDirectory directory;
    Player player(directory, PlayerDiskSpec{});
    const JournaledInstall install = InstallWithJournal(player);
    namespace fs = std::filesystem;
    const fs::path backups = directory.File("backups");
    const fs::path kept = directory.File("kept");
    fs::rename(backups, kept);
    const auto cutAt = [&](std::size_t cut) {
        Bytes disk(install.before.begin(), install.before.begin() + PlanEnd);
        for (std::size_t write = 0; write < cut; ++write) {
            fixtures::Replay(disk, install.journal[write]);
        }
        fixtures::WriteBytes(player.Image(), 0, disk);
        EXPECT_TRUE(player.Start(disk).OwnSystem);
        return disk;
    };

    for (const std::size_t cut : CutPoints(install.journal)) {
        SCOPED_TRACE("cut before write " + std::to_string(cut) + " of " +
                     std::to_string(install.journal.size()));
        cutAt(cut);
        fs::remove_all(backups);
        fs::copy(kept, backups);
        const InstallResult result = player.Install();
        EXPECT_TRUE(result.Succeeded)
            << static_cast<int>(result.Failure.Cause) << " " << result.Failure.Detail;
        EXPECT_TRUE(fixtures::ReadFile(player.Image()) == install.after)
            << "not the disk an uncut install leaves";
    }

    const std::size_t afterFirstSwitch = CutPoints(install.journal).at(2);
    const Bytes cut = cutAt(afterFirstSwitch);
    fs::remove_all(backups);
    const InstallResult result = player.Install();
    EXPECT_FALSE(result.Succeeded);
    EXPECT_EQ(result.Failure.Cause, FailureCause::UnfinishedInstall);
    EXPECT_FALSE(result.Failure.PlayerWritten);
    EXPECT_TRUE(fixtures::ReadBytes(player.Image(), 0, PlanEnd) == cut);
}

// The model itself, held to what it must tell apart.
TEST(BootModel, TellsAPlayerThatStartsItsOwnSystemFromOneThatDoesNot) {
    fixtures::TestDirectory directory;
    Player player(directory, PlayerDiskSpec{});
    const Bytes original = player.Original();
    const fixtures::PlayerStart before = player.Start(original);
    EXPECT_TRUE(before.OwnSystem);
    EXPECT_FALSE(before.Linux);
    ASSERT_TRUE(player.Install().Succeeded);
    const Bytes installed = fixtures::ReadFile(player.Image());

    const std::size_t bootEntry = static_cast<std::size_t>(FirmwareOffset) + BootTableOffset;
    const std::size_t masterData = static_cast<std::size_t>(FirmwareOffset) + 0x4600;
    struct Case {
        const char* name;
        const Bytes& disk;
        std::function<void(Bytes&)> damage;
    };
    const Case cases[] = {
        {"a flipped byte in the system image", original,
         [&](Bytes& disk) { disk[masterData + 1000] ^= 1; }},
        {"no 55 AA", original, [](Bytes& disk) { disk[511] = 0; }},
        {"a version-2 header", original,
         [](Bytes& disk) { disk[static_cast<std::size_t>(FirmwareOffset) + 0x10A] = 2; }},
        {"a master entry over a half-written image", installed,
         [&](Bytes& disk) {
             std::fill(disk.begin() + static_cast<std::ptrdiff_t>(masterData) + 0x40000,
                       disk.begin() + static_cast<std::ptrdiff_t>(masterData) + 0x80000, 0);
         }},
        {"a wrong image 0 in the loader's table", installed,
         [&](Bytes& disk) {
             // Image 0's entry made the kernel's: a valid image, but not the player's system.
             const std::size_t loader =
                 masterData + GetLe32(disk, bootEntry + ImageEntryEntryOffset);
             std::copy_n(disk.begin() + static_cast<std::ptrdiff_t>(loader + 0x100 + 40), 40,
                         disk.begin() + static_cast<std::ptrdiff_t>(loader + 0x100));
         }},
        {"an entry point past the data", original,
         [&](Bytes& disk) { PutLe32(disk, bootEntry + ImageEntryEntryOffset, 0x7FFFFFFF); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes disk = c.disk;
        c.damage(disk);
        EXPECT_FALSE(player.Start(disk).OwnSystem);
    }
    const fixtures::PlayerStart after = player.Start(installed);
    EXPECT_TRUE(after.OwnSystem);
    EXPECT_TRUE(after.Linux);
}

// A firmware partition that holds no place for the staged copy: refused before any write, as
// soon as the player's own system is known, since no kernel would leave room for the copy.
TEST(WriteOrder, APlayerWithNoRoomForTheStagedCopyIsRefusedUntouched) {
    fixtures::TestDirectory directory;
    PlayerDiskSpec spec;
    spec.systemImageLength = 4 * fixtures::MiB;
    Player player(directory, spec);
    Bytes sector = fixtures::ReadBytes(player.Image(), 0, SectorSize);
    PutLe32(sector, PartitionEntryOffset(1) + EntrySectorCount, FirmwarePartitionSectors);
    fixtures::WriteBytes(player.Image(), 0, sector);
    const Bytes before = fixtures::ReadFile(player.Image());

    const InstallResult result = player.Install();

    EXPECT_FALSE(result.Succeeded);
    EXPECT_EQ(result.Failure.Cause, FailureCause::PlayerDoesNotFit);
    EXPECT_EQ(result.Failure.Step, InstallStep::CheckOwnSystem);
    EXPECT_FALSE(result.Failure.PlayerWritten);
    EXPECT_NE(result.Failure.Detail.find("no room for a copy"), std::string::npos);
    EXPECT_TRUE(fixtures::ReadFile(player.Image()) == before);
}

} // namespace
} // namespace sorvex
