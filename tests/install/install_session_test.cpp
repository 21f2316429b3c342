// The install session end to end on simulated players, with the real delivered installer's root
// images and the real tool: what a completed install leaves on the player; a failure, with its
// cause, or a stop at each step, before which the player stays byte for byte as it was and after
// which nothing outside the plan changes; and what another program can do to the player or the
// installer's file meanwhile. Work files live under the test's own TMPDIR.
#include "disk/boot_sector_template.h"
#include "disk/disk_map.h"
#include "disk/little_endian.h"
#include "install/install_session.h"
#include "payload/catalogue/carried_payloads.h"
#include "platform/write_fault.h"
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/environment.h"
#include "tests/fixtures/player_test_disk.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

namespace sorvex {
namespace {

using fixtures::Bytes;
using fixtures::Quoted;
using fixtures::ReadBytes;
namespace fs = std::filesystem;

constexpr std::int64_t ImageStartInEntry = 0x200;

// Another program's open of a file with an exclusive lock on it, as a second installer takes.
class LockedByAnotherProgram {
  public:
    explicit LockedByAnotherProgram(const std::string& path)
        : descriptor_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        EXPECT_EQ(flock(descriptor_, LOCK_EX | LOCK_NB), 0) << path;
    }
    LockedByAnotherProgram(const LockedByAnotherProgram&) = delete;
    LockedByAnotherProgram& operator=(const LockedByAnotherProgram&) = delete;
    ~LockedByAnotherProgram() { close(descriptor_); }

  private:
    int descriptor_;
};

class InstallSessionTest : public ::testing::Test {
  public:
    void SetUp() override {
        fs::create_directory(temporary);
        ASSERT_TRUE(NameWorkFiles(files));
    }
    void TearDown() override { platform::SetWriteFault({}); }

    // Finds the player, lets the test act between the check and the install, then installs with
    // the work files named in SetUp (the test keeps their names to look at them).
    InstallResult Install(bool japanese = false, std::string installer = DELIVERED_INSTALLER) {
        step_.reset();
        InstallSession session({installer, japanese});
        if (const std::optional<InstallFailure> failure = session.Find()) {
            RemoveWorkFiles(files);
            return {false, *failure, "", {}};
        }
        if (beforeRun) {
            beforeRun();
        }
        return session.Run(Callbacks(), files);
    }

    InstallCallbacks Callbacks() {
        return {
            .ProcessMessages = [this] { ++messageCalls; },
            .Progress =
                [this](InstallStep step, std::int64_t done, std::int64_t inAll) {
                    const bool entered = step_ != step;
                    step_ = step;
                    last = {done, inAll};
                    if (entered && onStep) {
                        onStep(step);
                    }
                },
            .WholeProgress = {},
            .StopRequested = [this] { return stopAt && step_ == *stopAt; },
            .FirstWriteBegins =
                [this] {
                    ++firstWrites;
                    playerAtFirstWrite = fixtures::ReadFile(player.Image());
                },
        };
    }

    // The player as it is now, outside the plan: sectors 1 to 62 and everything from PlanEnd.
    void ExpectNothingOutsideThePlanChanged() {
        const Bytes now = fixtures::ReadFile(player.Image());
        const Bytes& before = player.Original();
        ASSERT_EQ(now.size(), before.size());
        EXPECT_TRUE(std::equal(now.begin() + SectorSize, now.begin() + FirmwareOffset,
                               before.begin() + SectorSize));
        EXPECT_TRUE(std::equal(now.begin() + PlanEnd, now.end(), before.begin() + PlanEnd));
    }

    void ExpectNoWorkFilesLeft() { EXPECT_TRUE(fs::is_empty(temporary)); }

    fixtures::TestDirectory directory;
    fixtures::PlayerTestDisk player{directory};
    std::string temporary = directory.File("tmp");
    fixtures::ScopedVariable tmpdir{"TMPDIR", temporary};
    WorkFiles files;
    std::optional<InstallStep> stopAt;
    std::function<void()> beforeRun;
    std::unique_ptr<LockedByAnotherProgram> otherProgram;
    // The player as a test changed it behind the session's back, where one does.
    Bytes changedByTheTest;
    std::function<void(InstallStep)> onStep;
    std::optional<InstallStep> step_;
    std::pair<std::int64_t, std::int64_t> last;
    int messageCalls = 0;
    int firstWrites = 0;
    std::int64_t faultAt = -1;
    Bytes playerAtFirstWrite;
};

// The loader table of the firmware on the player, read from the master image that bootmerge
// splits out of the firmware partition.
struct LoaderTableEntry {
    std::string type;
    std::uint32_t devOffset;
    std::uint32_t length;
};

// Image 0 of the firmware area of a disk, as bootmerge splits it out: its entry, padded to 512
// bytes, then its data.
Bytes ImageZero(const Bytes& disk, const fixtures::TestDirectory& directory) {
    const std::string area = directory.File("firmware-area");
    const std::string image = directory.File("image-0");
    fixtures::WriteFile(area, Bytes(disk.begin() + FirmwareOffset,
                                    disk.begin() + FirmwareOffset + FirmwarePartitionSize));
    EXPECT_EQ(fixtures::Run(Quoted(BOOTMERGE) + " -g mini -o " + Quoted(image) + " -e 0 " +
                            Quoted(area) + " >/dev/null"),
              0);
    return fixtures::ReadFile(image);
}

std::vector<LoaderTableEntry> LoaderTable(const Bytes& disk,
                                          const fixtures::TestDirectory& directory) {
    const Bytes image = ImageZero(disk, directory);
    // The master's entryOffset names the loader inside the master image's data.
    const std::size_t loader = ImageStartInEntry + GetLe32(image, 0x18);
    std::vector<LoaderTableEntry> table;
    for (std::size_t at = loader + 0x100; at < loader + 0x1C8 && at + 40 <= image.size();
         at += 40) {
        const std::string type(image.begin() + static_cast<std::ptrdiff_t>(at),
                               image.begin() + static_cast<std::ptrdiff_t>(at) + 4);
        if (type == "!ATA") {
            table.push_back({type, GetLe32(image, at + 0x0C), GetLe32(image, at + 0x10)});
        }
    }
    return table;
}

void ExpectWholeInstall(InstallSessionTest& t, bool japanese);

TEST_F(InstallSessionTest, InstallsTheEnglishSystemWhole) {
    ExpectWholeInstall(*this, false);
}

TEST_F(InstallSessionTest, InstallsTheJapaneseSystemWhole) {
    ExpectWholeInstall(*this, true);
}

void ExpectWholeInstall(InstallSessionTest& t, bool japanese) {
    const InstallResult result = t.Install(japanese);

    ASSERT_TRUE(result.Succeeded) << static_cast<int>(result.Failure.Cause) << " "
                                  << result.Failure.Subject << " " << result.Failure.Detail;
    EXPECT_EQ(t.firstWrites, 1);
    EXPECT_EQ(t.playerAtFirstWrite, t.player.Original()) << "written before every check passed";
    EXPECT_EQ(t.last, std::make_pair(SectorSize, SectorSize)) << "the partition table comes last";
    EXPECT_GT(t.messageCalls, 0);
    t.ExpectNothingOutsideThePlanChanged();
    t.ExpectNoWorkFilesLeft();

    const std::string disk = t.player.Image();
    const Bytes& original = t.player.Original();
    Bytes sector(BootSectorTemplate.begin(), BootSectorTemplate.end());
    std::copy(original.begin() + 470, original.begin() + 478, sector.begin() + 470);
    EXPECT_EQ(ReadBytes(disk, 0, SectorSize), sector) << "sector 0";

    // The player's own system is image 0 of its old firmware, whatever that image holds.
    const Bytes own = ImageZero(original, t.directory);
    const std::vector<LoaderTableEntry> table = LoaderTable(fixtures::ReadFile(disk), t.directory);
    ASSERT_EQ(table.size(), 2u);
    const auto kernel = CarriedKernel();
    EXPECT_EQ(ReadBytes(disk, FirmwareOffset + table[0].devOffset, table[0].length),
              Bytes(own.begin() + ImageStartInEntry, own.end()));
    EXPECT_EQ(ReadBytes(disk, FirmwareOffset + table[1].devOffset, table[1].length),
              Bytes(kernel.begin(), kernel.end()));

    const std::string linuxPartition = t.directory.File("linux.img");
    fixtures::WriteFile(linuxPartition, ReadBytes(disk, LinuxOffset, LinuxPartitionSize));
    EXPECT_EQ(fixtures::ReadFile(linuxPartition),
              fixtures::ReadFile(japanese ? JAPANESE_IMAGE : ENGLISH_IMAGE));
    EXPECT_EQ(
        fixtures::Run(std::string(E2FSCK) + " -fn " + Quoted(linuxPartition) + " >/dev/null 2>&1"),
        0);

    const fixtures::PlayerDiskSpec spec;
    const std::int64_t musicStart = fixtures::MusicOffset(spec);
    const std::int64_t musicLength = fixtures::MusicLength(spec);
    const std::string music = t.directory.File("music.img");
    fixtures::WriteFile(music, ReadBytes(disk, musicStart, musicLength));
    EXPECT_EQ(fixtures::ReadFile(music),
              Bytes(original.begin() + musicStart, original.begin() + musicStart + musicLength));
    EXPECT_EQ(fixtures::Run(std::string(FSCK_FAT) + " -n " + Quoted(music) + " >/dev/null"), 0);
}

// A failure before the first write: what brings it about, the step and the cause it names.
struct EarlyFailure {
    const char* name;
    InstallStep failedStep;
    FailureCause cause;
    std::function<void(InstallSessionTest&)> arrange;
    const char* installer = DELIVERED_INSTALLER;
};

void SetEntryType(InstallSessionTest& t, int entry, std::uint8_t type) {
    fixtures::WriteBytes(t.player.Image(),
                         static_cast<std::int64_t>(PartitionEntryOffset(entry) + EntryType),
                         Bytes{type});
}

// From the step on, every write fails: with a position, every write at or after it (the sectors
// before it that already hold the bytes are not written, so the first write may begin further
// on); where the first failing write began is kept in faultAt.
void FailWritesFrom(InstallSessionTest& t, InstallStep from, std::int64_t position) {
    t.onStep = [&t, from, position](InstallStep step) {
        if (step == from) {
            platform::SetWriteFault([&t, position](std::int64_t at, std::size_t) {
                const bool fails = position < 0 || at >= position;
                if (fails && t.faultAt < 0) {
                    t.faultAt = at;
                }
                return fails;
            });
        }
    };
}

const EarlyFailure EarlyFailures[] = {
    {"ThePlayerIsGoneAfterItWasShown", InstallStep::HoldPlayer, FailureCause::NotFound,
     [](InstallSessionTest& t) {
         t.beforeRun = [&t] { fs::rename(t.player.Image(), t.player.Image() + ".gone"); };
     }},
    // Another disk renamed onto the path while the user was asked: the console still names the
    // one that was checked.
    {"AnotherDiskAtThePathAfterItWasShown", InstallStep::HoldPlayer, FailureCause::Changed,
     [](InstallSessionTest& t) {
         t.beforeRun = [&t] {
             fs::copy_file(t.player.Image(), t.player.Image() + ".other");
             fs::rename(t.player.Image(), t.player.Image() + ".gone");
             fs::rename(t.player.Image() + ".other", t.player.Image());
         };
     }},
    {"ItsFirstSectorChangedAfterItWasShown", InstallStep::HoldPlayer, FailureCause::Changed,
     [](InstallSessionTest& t) {
         t.beforeRun = [&t] {
             fixtures::WriteBytes(t.player.Image(), 100, Bytes(1, 0x5A));
             t.changedByTheTest = fixtures::ReadFile(t.player.Image());
         };
     }},
    {"AnotherInstallHoldsThePlayerByTheTimeItRuns", InstallStep::HoldPlayer, FailureCause::InUse,
     [](InstallSessionTest& t) {
         t.beforeRun = [&t] {
             t.otherProgram = std::make_unique<LockedByAnotherProgram>(t.player.Image());
         };
     }},
    {"AnInstallerFileWithoutImages", InstallStep::CheckRootImages,
     FailureCause::InstallerIncomplete, [](InstallSessionTest&) {}, LINKED_INSTALLER},
    {"SectorZeroCannotBeSaved", InstallStep::PrepareBootSector, FailureCause::WorkFilesFailed,
     [](InstallSessionTest& t) { FailWritesFrom(t, InstallStep::PrepareBootSector, -1); }},
    {"AMusicPartitionInsideTheLinuxPartition", InstallStep::CheckPlayerTable,
     FailureCause::PlayerDoesNotFit,
     [](InstallSessionTest& t) {
         Bytes sector = ReadBytes(t.player.Image(), 0, SectorSize);
         PutLe32(sector, PartitionEntryOffset(2) + EntryFirstSector, 70000);
         fixtures::WriteBytes(t.player.Image(), 0, sector);
     }},
    {"AWriteOfTheFirmwareAreasCopyFails", InstallStep::SaveFirmwareArea,
     FailureCause::WorkFilesFailed,
     [](InstallSessionTest& t) {
         FailWritesFrom(t, InstallStep::SaveFirmwareArea, 100 * TransferBlockSize);
     }},
    // Hostile and damaged players: each refused with its reason before the tool sees them.
    {"AnExtendedMusicPartition", InstallStep::CheckPlayerTable, FailureCause::PlayerDoesNotFit,
     [](InstallSessionTest& t) { SetEntryType(t, 2, 0x0F); }},
    {"AThirdPartitionTheNewTableWouldDrop", InstallStep::CheckPlayerTable,
     FailureCause::PlayerDoesNotFit,
     [](InstallSessionTest& t) {
         Bytes sector = ReadBytes(t.player.Image(), 0, SectorSize);
         const std::size_t entry = PartitionEntryOffset(3);
         sector[entry + EntryType] = 0x83;
         PutLe32(sector, entry + EntryFirstSector, 100000);
         PutLe32(sector, entry + EntrySectorCount, 2000);
         fixtures::WriteBytes(t.player.Image(), 0, sector);
     }},
    {"AnOwnSystemThatLiesPastTheFirmwareArea", InstallStep::CheckOwnSystem,
     FailureCause::PlayerDamaged,
     [](InstallSessionTest& t) {
         Bytes position(4);
         PutLe32(position, 0, 0x10000000);
         fixtures::WriteBytes(t.player.Image(), FirmwareOffset + 0x4200 + 0x0C, position);
     }},
    {"APlayerWhoseOwnSystemEntryIsEmpty", InstallStep::CheckOwnSystem, FailureCause::PlayerDamaged,
     [](InstallSessionTest& t) {
         fixtures::WriteBytes(t.player.Image(), FirmwareOffset + 0x4200, Bytes(40, 0));
     }},
    // The new firmware would give the damaged bytes a fresh, matching checksum.
    {"AnOwnSystemWithAFlippedByte", InstallStep::CheckOwnSystem, FailureCause::PlayerDamaged,
     [](InstallSessionTest& t) {
         const std::int64_t at = FirmwareOffset + 0x4600 + 10;
         Bytes byte = ReadBytes(t.player.Image(), at, 1);
         byte[0] ^= 0x01;
         fixtures::WriteBytes(t.player.Image(), at, byte);
     }},
    {"AVersion2Firmware", InstallStep::CheckOwnSystem, FailureCause::PlayerDamaged,
     [](InstallSessionTest& t) {
         fixtures::WriteBytes(t.player.Image(), FirmwareOffset + 0x10A, Bytes{2, 0});
     }},
    {"AFirmwareTooLargeForItsPartition", InstallStep::CheckNewFirmware, FailureCause::ToolFailed,
     [](InstallSessionTest& t) {
         // As a tool would leave it that built more than the partition holds.
         t.onStep = [&t](InstallStep step) {
             if (step == InstallStep::CheckNewFirmware) {
                 fixtures::WriteBytes(t.files.NewFirmwarePath, FirmwarePartitionSize, Bytes(1, 0));
             }
         };
     }},
    // The tool's output is held to what went in: here its master image was damaged after the
    // tool summed it.
    {"ANewFirmwareWhoseMasterFailsItsChecksum", InstallStep::CheckNewFirmware,
     FailureCause::ToolFailed,
     [](InstallSessionTest& t) {
         t.onStep = [&t](InstallStep step) {
             if (step == InstallStep::CheckNewFirmware) {
                 Bytes byte = ReadBytes(t.files.NewFirmwarePath, 0x4600 + 100, 1);
                 byte[0] ^= 0x01;
                 fixtures::WriteBytes(t.files.NewFirmwarePath, 0x4600 + 100, byte);
             }
         };
     }},
    // A program that writes the disk without asking for it, around the hold: here the
    // boot-table sector, which the install replaces.
    {"TheFirmwareAreaChangedWhileTheToolRan", InstallStep::CheckPlayerUnchanged,
     FailureCause::Changed,
     [](InstallSessionTest& t) {
         t.onStep = [&t](InstallStep step) {
             if (step == InstallStep::RunTool) {
                 fixtures::WriteBytes(t.player.Image(),
                                      FirmwareOffset + static_cast<std::int64_t>(BootTableOffset) +
                                          0x1F0,
                                      Bytes(1, 0x77));
                 t.changedByTheTest = fixtures::ReadFile(t.player.Image());
             }
         };
     }},
    // The backup must be what the player holds when the writing begins: here the saved firmware
    // area changed after the backup was kept, in the boot-table sector the install replaces.
    {"TheAreaChangedAfterTheBackup", InstallStep::CheckPlayerUnchanged, FailureCause::Changed,
     [](InstallSessionTest& t) {
         t.onStep = [&t](InstallStep step) {
             if (step == InstallStep::CheckPlayerUnchanged) {
                 fixtures::WriteBytes(t.player.Image(),
                                      FirmwareOffset + static_cast<std::int64_t>(BootTableOffset) +
                                          0x1F4,
                                      Bytes(1, 0x77));
                 t.changedByTheTest = fixtures::ReadFile(t.player.Image());
             }
         };
     }},
};

class EarlyFailureTest : public InstallSessionTest,
                         public ::testing::WithParamInterface<EarlyFailure> {};

TEST_P(EarlyFailureTest, NamesTheStepAndTheCauseAndLeavesThePlayerAsItWas) {
    const EarlyFailure& c = GetParam();
    c.arrange(*this);
    const Bytes before = fixtures::ReadFile(player.Image());

    const InstallResult result = Install(false, c.installer);

    EXPECT_FALSE(result.Succeeded);
    EXPECT_EQ(result.Failure.Step, c.failedStep);
    EXPECT_EQ(result.Failure.Cause, c.cause)
        << result.Failure.Subject << " / " << result.Failure.Detail;
    EXPECT_FALSE(result.Failure.PlayerWritten);
    EXPECT_EQ(firstWrites, 0);
    const bool renamed = fs::exists(player.Image() + ".gone");
    EXPECT_EQ(fixtures::ReadFile(player.Image() + (renamed ? ".gone" : "")),
              changedByTheTest.empty() ? before : changedByTheTest);
    ExpectNoWorkFilesLeft();
}

INSTANTIATE_TEST_SUITE_P(EachCheck, EarlyFailureTest, ::testing::ValuesIn(EarlyFailures),
                         [](const auto& param) { return std::string(param.param.name); });

// The tool cannot write the new firmware where the work file should be: its own words, not only
// "it failed", reach the user.
TEST_F(InstallSessionTest, AFailingToolsOwnWordsReachTheUser) {
    onStep = [this](InstallStep step) {
        if (step == InstallStep::RunTool) {
            fs::remove(files.NewFirmwarePath);
            fs::create_directory(files.NewFirmwarePath);
        }
    };
    const InstallResult result = Install();
    fs::remove(files.NewFirmwarePath);
    ASSERT_EQ(result.Failure.Cause, FailureCause::ToolFailed);
    EXPECT_NE(result.Failure.Subject.find("exit status 1"), std::string::npos)
        << result.Failure.Subject;
    EXPECT_NE(result.Failure.Detail.find("Cannot open output file"), std::string::npos)
        << result.Failure.Detail;
    EXPECT_EQ(fixtures::ReadFile(player.Image()), player.Original());
}

TEST_F(InstallSessionTest, APlayerThatAnotherProgramHasLockedIsFoundInUseBeforeAnyQuestion) {
    const LockedByAnotherProgram lock(player.Image());
    InstallSession session({DELIVERED_INSTALLER, false});
    const std::optional<InstallFailure> failure = session.Find();
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->Cause, FailureCause::InUse);
    EXPECT_EQ(failure->Subject, player.Image());
}

// The installer's own file is only read: a second installer started from it, or anyone else who
// locks it, must not keep an install from writing its root image.
TEST_F(InstallSessionTest, InstallsWhileAnotherProgramLocksTheInstallersFile) {
    const std::string installer = directory.File("sorvex-install");
    fs::copy_file(DELIVERED_INSTALLER, installer);
    const LockedByAnotherProgram lock(installer);
    const InstallResult result = Install(false, installer);
    EXPECT_TRUE(result.Succeeded) << result.Failure.Subject;
    ExpectNoWorkFilesLeft();
}

// The second install finds the player held by the first and says so; the first goes on unharmed.
TEST_F(InstallSessionTest, TwoInstallsAtOnceTheSecondIsRefusedAndTheFirstCompletes) {
    std::optional<InstallFailure> second;
    onStep = [this, &second](InstallStep step) {
        if (step == InstallStep::RunTool) {
            fixtures::ScopedVariable elsewhere("TMPDIR", directory.Path());
            InstallSession other({DELIVERED_INSTALLER, false});
            second = other.Find();
            if (!second) {
                second = other.Run({}).Failure;
            }
        }
    };
    const InstallResult first = Install();
    EXPECT_TRUE(first.Succeeded) << first.Failure.Subject;
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->Cause, FailureCause::InUse);
    EXPECT_FALSE(second->PlayerWritten);
    ExpectNoWorkFilesLeft();
}

// With too little room for the work files the install stops before it saves anything, saying
// where and how much is needed. A small memory file system stands in for a full disk.
TEST(InstallSessionSpace, TooLittleRoomForTheWorkFilesIsSaidBeforeAnythingIsSaved) {
    fixtures::TestDirectory directory;
    fixtures::PlayerTestDisk player{directory};
    const std::string small = directory.File("small");
    fs::create_directory(small);
    if (mount("sorvex-test", small.c_str(), "tmpfs", 0, "size=1m") != 0) {
        GTEST_SKIP() << "a 1 MiB tmpfs cannot be mounted here (needs root): " << strerror(errno);
    }
    fixtures::ScopedVariable tmpdir("TMPDIR", small);
    {
        InstallSession session({DELIVERED_INSTALLER, false});
        ASSERT_FALSE(session.Find().has_value());
        const InstallResult result = session.Run({});
        EXPECT_EQ(result.Failure.Cause, FailureCause::NoSpace);
        EXPECT_EQ(result.Failure.Step, InstallStep::NameWorkFiles);
        EXPECT_EQ(result.Failure.Subject.rfind(small, 0), 0u) << result.Failure.Subject;
        EXPECT_GT(result.Failure.BytesNeeded, 2 * FirmwareDumpSize);
    }
    EXPECT_TRUE(fs::is_empty(small));
    EXPECT_EQ(fixtures::ReadFile(player.Image()), player.Original());
    umount(small.c_str());
}

// A write to the player that fails: the first of a step, or one in the middle of the root image.
struct WriteFailure {
    const char* name;
    InstallStep step;
    std::int64_t position;
};

class WriteFailureTest : public InstallSessionTest,
                         public ::testing::WithParamInterface<WriteFailure> {};

TEST_P(WriteFailureTest, NamesTheStepAndWhereAndChangesNothingOutsideThePlan) {
    const WriteFailure& c = GetParam();
    FailWritesFrom(*this, c.step, c.position);

    const InstallResult result = Install();

    EXPECT_FALSE(result.Succeeded);
    EXPECT_EQ(result.Failure.Step, c.step);
    EXPECT_EQ(result.Failure.Cause, FailureCause::WriteFailed);
    EXPECT_TRUE(result.Failure.PlayerWritten);
    if (c.position >= 0) {
        EXPECT_GE(faultAt, c.position);
        EXPECT_EQ(result.Failure.Position, faultAt);
    }
    EXPECT_EQ(playerAtFirstWrite, player.Original());
    ExpectNothingOutsideThePlanChanged();
    ExpectNoWorkFilesLeft();
}

INSTANTIATE_TEST_SUITE_P(
    EachWrite, WriteFailureTest,
    ::testing::Values(WriteFailure{"BootSector", InstallStep::WriteBootSector, 0},
                      WriteFailure{"StagedCopy", InstallStep::StageFirmware, -1},
                      WriteFailure{"SwitchToTheCopy", InstallStep::StartStagedFirmware, -1},
                      WriteFailure{"FirmwareFirstBlock", InstallStep::WriteFirmware, -1},
                      // The boot-table sector between the header and the images is left out.
                      WriteFailure{"FirmwareSecondBlock", InstallStep::WriteFirmware,
                                   FirmwareOffset + 0x4400},
                      WriteFailure{"SwitchToTheNewFirmware", InstallStep::StartNewFirmware, -1},
                      WriteFailure{"RootImageFirstBlock", InstallStep::WriteRootImage, LinuxOffset},
                      WriteFailure{"RootImageMiddleBlock", InstallStep::WriteRootImage,
                                   LinuxOffset + 500 * TransferBlockSize},
                      // The root image's last block group: its backup superblock.
                      WriteFailure{"RootImageLastGroup", InstallStep::WriteRootImage,
                                   LinuxOffset + 24 * 1024 * 1024}),
    [](const auto& param) { return std::string(param.param.name); });

// A stop requested while one step runs is heeded at the next boundary, or while the tool runs by
// ending the tool, as long as that comes before the first write.
TEST_F(InstallSessionTest, AStopBeforeTheFirstWriteLeavesThePlayerUntouched) {
    const std::pair<InstallStep, InstallStep> cases[] = {
        {InstallStep::HoldPlayer, InstallStep::CheckRootImages},
        {InstallStep::RunTool, InstallStep::RunTool},
        {InstallStep::CheckPlayerUnchanged, InstallStep::StageFirmware},
    };
    for (const auto& [during, stoppedAt] : cases) {
        SCOPED_TRACE(static_cast<int>(during));
        if (files.Directory.empty()) {
            ASSERT_TRUE(NameWorkFiles(files));
        }
        stopAt = during;
        const InstallResult result = Install();
        EXPECT_FALSE(result.Succeeded);
        EXPECT_EQ(result.Failure.Cause, FailureCause::Stopped);
        EXPECT_EQ(result.Failure.Step, stoppedAt);
        EXPECT_FALSE(result.Failure.PlayerWritten);
        EXPECT_EQ(firstWrites, 0);
        EXPECT_EQ(fixtures::ReadFile(player.Image()), player.Original());
        ExpectNoWorkFilesLeft();
        files = WorkFiles{};
    }
}

TEST_F(InstallSessionTest, AStopRequestedOnceWritingHasBegunIsNotHeeded) {
    stopAt = InstallStep::StageFirmware;
    const InstallResult result = Install();
    EXPECT_TRUE(result.Succeeded) << result.Failure.Subject;
    ExpectNoWorkFilesLeft();
}

// The work files go with the session whatever ends it, an exception from a front end's callback
// included.
TEST_F(InstallSessionTest, AnExceptionThroughTheSessionStillRemovesTheWorkFiles) {
    onStep = [](InstallStep step) {
        if (step == InstallStep::RunTool) {
            throw std::runtime_error("from a callback");
        }
    };
    EXPECT_THROW(Install(), std::runtime_error);
    ExpectNoWorkFilesLeft();
    EXPECT_EQ(fixtures::ReadFile(player.Image()), player.Original());
}

} // namespace
} // namespace sorvex
