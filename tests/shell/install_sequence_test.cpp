// The install sequence end to end on simulated players, with the real delivered installer's root
// images and the real tool: what a completed install leaves on the player, and a failure or stop
// at each step, before which the player stays byte for byte as it was and after which nothing
// outside the plan changes. Work files live under the test's own TMPDIR.
#include "layout/boot_sector_template.h"
#include "layout/disk_map.h"
#include "layout/little_endian.h"
#include "payload/catalogue/carried_payloads.h"
#include "platform/write_fault.h"
#include "shell/install_sequence.h"
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/environment.h"
#include "tests/fixtures/player_test_disk.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace sorvex {
namespace {

using fixtures::Bytes;
using fixtures::Quoted;
using fixtures::ReadBytes;
namespace fs = std::filesystem;

constexpr std::int64_t ImageStartInEntry = 0x200;

class InstallSequenceTest : public ::testing::Test {
  public:
    void SetUp() override {
        fs::create_directory(temporary);
        ASSERT_TRUE(NameWorkFiles(files));
    }
    void TearDown() override { platform::SetWriteFault({}); }

    // Without an installer named, a private copy of the delivered one: the root-image copy holds
    // its source file exclusively, so tests running at once must not share one file.
    InstallResult Install(bool japanese = false, std::string installer = "") {
        if (installer.empty()) {
            installer = directory.File("sorvex-install");
            fs::copy_file(DELIVERED_INSTALLER, installer, fs::copy_options::overwrite_existing);
        }
        step_.reset();
        InstallCallbacks callbacks = Callbacks();
        return RunInstallSequence({installer, japanese}, files, callbacks);
    }

    InstallCallbacks Callbacks() {
        return {
            .ProcessMessages = [this] { ++messageCalls; },
            .Progress =
                [this](InstallStep step, std::int64_t done, std::int64_t inAll) {
                    step_ = step;
                    last = {done, inAll};
                    if (onStep) {
                        onStep(step);
                    }
                },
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

    void ExpectNoWorkFilesLeft() {
        EXPECT_TRUE(fs::is_empty(temporary));
        EXPECT_TRUE(files.Directory.empty());
    }

    fixtures::TestDirectory directory;
    fixtures::PlayerTestDisk player{directory};
    std::string temporary = directory.File("tmp");
    fixtures::ScopedVariable tmpdir{"TMPDIR", temporary};
    WorkFiles files;
    std::optional<InstallStep> stopAt;
    bool renamed = false;
    std::function<void(InstallStep)> onStep;
    std::optional<InstallStep> step_;
    std::pair<std::int64_t, std::int64_t> last;
    int messageCalls = 0;
    int firstWrites = 0;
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

void ExpectWholeInstall(InstallSequenceTest& t, bool japanese);

TEST_F(InstallSequenceTest, InstallsTheEnglishSystemWhole) {
    ExpectWholeInstall(*this, false);
}

TEST_F(InstallSequenceTest, InstallsTheJapaneseSystemWhole) {
    ExpectWholeInstall(*this, true);
}

void ExpectWholeInstall(InstallSequenceTest& t, bool japanese) {
    const InstallResult result = t.Install(japanese);

    ASSERT_TRUE(result.Succeeded) << result.ReasonEnglish;
    EXPECT_TRUE(result.PlayerWritten);
    EXPECT_FALSE(result.Stopped);
    EXPECT_TRUE(result.ReasonEnglish.empty());
    EXPECT_EQ(t.firstWrites, 1);
    EXPECT_EQ(t.playerAtFirstWrite, t.player.Original()) << "written before every check passed";
    EXPECT_EQ(t.last, std::make_pair(LinuxPartitionSize, LinuxPartitionSize));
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

// A failure before the first write, and what brings it about.
struct EarlyFailure {
    const char* name;
    InstallStep failedStep;
    std::function<void(InstallSequenceTest&)> arrange;
    const char* installer = DELIVERED_INSTALLER;
};

void FailWritesFrom(InstallSequenceTest& t, InstallStep from, std::int64_t position) {
    t.onStep = [from, position](InstallStep step) {
        if (step == from) {
            platform::SetWriteFault([position](std::int64_t at, std::size_t) {
                return position < 0 || at == position;
            });
        }
    };
}

const EarlyFailure EarlyFailures[] = {
    {"NoPlayerAtTheSecondDetection", InstallStep::FindPlayer,
     [](InstallSequenceTest& t) {
         fs::rename(t.player.Image(), t.player.Image() + ".gone");
         t.renamed = true;
     }},
    {"AnInstallerFileWithoutImages", InstallStep::CheckRootImages, [](InstallSequenceTest&) {},
     LINKED_INSTALLER},
    {"SectorZeroCannotBeSaved", InstallStep::PrepareBootSector,
     [](InstallSequenceTest& t) { FailWritesFrom(t, InstallStep::PrepareBootSector, -1); }},
    {"AMusicPartitionInsideTheLinuxPartition", InstallStep::CheckPlayerTable,
     [](InstallSequenceTest& t) {
         Bytes sector = ReadBytes(t.player.Image(), 0, SectorSize);
         PutLe32(sector, PartitionEntryOffset(2) + EntryFirstSector, 70000);
         fixtures::WriteBytes(t.player.Image(), 0, sector);
     }},
    {"AWriteOfTheFirmwareAreasCopyFails", InstallStep::SaveFirmwareArea,
     [](InstallSequenceTest& t) {
         FailWritesFrom(t, InstallStep::SaveFirmwareArea, 100 * TransferBlockSize);
     }},
    {"AToolThatFails", InstallStep::RunTool,
     [](InstallSequenceTest& t) {
         // Image 0 said to lie far beyond the firmware area: the tool cannot read it.
         Bytes position(4);
         PutLe32(position, 0, 0x10000000);
         fixtures::WriteBytes(t.player.Image(), FirmwareOffset + 0x4200 + 0x0C, position);
     }},
    {"APlayerWhoseOwnSystemImageIsEmpty", InstallStep::RunTool,
     [](InstallSequenceTest& t) {
         // The tool splits out an image without data and would build a firmware around it.
         fixtures::WriteBytes(t.player.Image(), FirmwareOffset + 0x4200, Bytes(40, 0));
     }},
    {"AFirmwareTooLargeForItsPartition", InstallStep::CheckNewFirmware,
     [](InstallSequenceTest& t) {
         // As a tool would leave it that built more than the partition holds.
         t.onStep = [&t](InstallStep step) {
             if (step == InstallStep::CheckNewFirmware) {
                 fixtures::WriteBytes(t.files.NewFirmwarePath, FirmwarePartitionSize, Bytes(1, 0));
             }
         };
     }},
};

class EarlyFailureTest : public InstallSequenceTest,
                         public ::testing::WithParamInterface<EarlyFailure> {};

TEST_P(EarlyFailureTest, NamesTheStepAndLeavesThePlayerByteIdentical) {
    const EarlyFailure& c = GetParam();
    c.arrange(*this);
    const Bytes before = fixtures::ReadFile(player.Image() + (renamed ? ".gone" : ""));

    const InstallResult result = Install(false, c.installer);

    EXPECT_FALSE(result.Succeeded);
    EXPECT_EQ(result.FailedStep, c.failedStep);
    EXPECT_FALSE(result.PlayerWritten);
    EXPECT_FALSE(result.Stopped);
    EXPECT_FALSE(result.ReasonEnglish.empty());
    EXPECT_FALSE(result.ReasonJapanese.empty());
    EXPECT_EQ(firstWrites, 0);
    EXPECT_EQ(fixtures::ReadFile(player.Image() + (renamed ? ".gone" : "")), before);
    ExpectNoWorkFilesLeft();
}

INSTANTIATE_TEST_SUITE_P(EachCheck, EarlyFailureTest, ::testing::ValuesIn(EarlyFailures),
                         [](const auto& param) { return std::string(param.param.name); });

// A write to the player that fails: the first of a step, or one in the middle of the root image.
struct WriteFailure {
    const char* name;
    InstallStep step;
    std::int64_t position;
};

class WriteFailureTest : public InstallSequenceTest,
                         public ::testing::WithParamInterface<WriteFailure> {};

TEST_P(WriteFailureTest, NamesTheStepAndChangesNothingOutsideThePlan) {
    const WriteFailure& c = GetParam();
    FailWritesFrom(*this, c.step, c.position);

    const InstallResult result = Install();

    EXPECT_FALSE(result.Succeeded);
    EXPECT_EQ(result.FailedStep, c.step);
    EXPECT_TRUE(result.PlayerWritten);
    EXPECT_FALSE(result.ReasonEnglish.empty());
    EXPECT_EQ(playerAtFirstWrite, player.Original());
    ExpectNothingOutsideThePlanChanged();
    ExpectNoWorkFilesLeft();
}

INSTANTIATE_TEST_SUITE_P(
    EachWrite, WriteFailureTest,
    ::testing::Values(WriteFailure{"BootSector", InstallStep::WriteBootSector, -1},
                      WriteFailure{"FirmwareFirstBlock", InstallStep::WriteFirmware, -1},
                      WriteFailure{"FirmwareSecondBlock", InstallStep::WriteFirmware,
                                   FirmwareOffset + TransferBlockSize},
                      WriteFailure{"RootImageFirstBlock", InstallStep::WriteRootImage, -1},
                      WriteFailure{"RootImageMiddleBlock", InstallStep::WriteRootImage,
                                   LinuxOffset + 500 * TransferBlockSize},
                      WriteFailure{"RootImageLastPiece", InstallStep::WriteRootImage,
                                   LinuxOffset + 1004 * TransferBlockSize}),
    [](const auto& param) { return std::string(param.param.name); });

// A stop requested while one step runs is heeded at the next boundary, as long as that comes before
// the first write.
TEST_F(InstallSequenceTest, AStopBeforeTheFirstWriteLeavesThePlayerUntouched) {
    const std::pair<InstallStep, InstallStep> cases[] = {
        {InstallStep::FindPlayer, InstallStep::CheckRootImages},
        {InstallStep::RunTool, InstallStep::CheckNewFirmware},
        {InstallStep::CheckNewFirmware, InstallStep::WriteBootSector},
    };
    for (const auto& [during, stoppedBefore] : cases) {
        SCOPED_TRACE(static_cast<int>(during));
        if (files.Directory.empty()) {
            ASSERT_TRUE(NameWorkFiles(files));
        }
        stopAt = during;
        const InstallResult result = Install();
        EXPECT_FALSE(result.Succeeded);
        EXPECT_TRUE(result.Stopped);
        EXPECT_EQ(result.FailedStep, stoppedBefore);
        EXPECT_FALSE(result.PlayerWritten);
        EXPECT_FALSE(result.ReasonJapanese.empty());
        EXPECT_EQ(firstWrites, 0);
        EXPECT_EQ(fixtures::ReadFile(player.Image()), player.Original());
        ExpectNoWorkFilesLeft();
    }
}

TEST_F(InstallSequenceTest, AStopRequestedOnceWritingHasBegunIsNotHeeded) {
    stopAt = InstallStep::WriteBootSector;
    const InstallResult result = Install();
    EXPECT_TRUE(result.Succeeded) << result.ReasonEnglish;
    EXPECT_FALSE(result.Stopped);
    ExpectNoWorkFilesLeft();
}

} // namespace
} // namespace sorvex
