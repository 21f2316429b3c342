// The wizard window with the installer's real services on the scripted backend: whole installs on
// a simulated player in both languages with the label blinking through the long steps, a failure,
// Cancel before the first write, and "&Finish". Each test has its own drive directory, TMPDIR and
// copy of the delivered installer.
#include "disk/disk_map.h"
#include "disk/firmware_format.h"
#include "disk/little_endian.h"
#include "disk/sector.h"
#include "fake_installer.h"
#include "install/install_session.h"
#include "layout/plan_check.h"
#include "platform/write_fault.h"
#include "shell/texts/install_reasons.h"
#include "shell/texts/release_texts.h"
#include "shell/texts/texts.h"
#include "shell/window/installer_services.h"
#include "tests/fixtures/player_test_disk.h"
#include "ui/scripted/scripted_backend.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using namespace sorvex;
namespace fs = std::filesystem;

// What a timer tick found on the window.
struct Tick {
    std::string label;
    bool labelVisible;
    bool button1Enabled;
    bool button2Enabled;
    int bar;
};

// The bar at every tick of a sequence: shown, named for what runs, never going back and short of
// full until the sequence ends, full then.
void ExpectTheBarToFillOnce(const TForm1& form, const std::vector<Tick>& ticks,
                            const char* accessibleName) {
    ASSERT_FALSE(ticks.empty());
    int before = 0;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        EXPECT_GE(ticks[i].bar, before) << "tick " << i;
        EXPECT_LT(ticks[i].bar, 100) << "tick " << i;
        before = ticks[i].bar;
    }
    EXPECT_GT(ticks.back().bar, ticks.front().bar) << "the bar stood still";
    EXPECT_TRUE(form.ProgressBar1->Visible);
    EXPECT_EQ(form.ProgressBar1->Position, 100);
    EXPECT_EQ(form.ProgressBar1->AccessibleName, accessibleName);
}

class InstallerWindow : public testing::TestWithParam<bool> {
  protected:
    InstallerWindow() {
        ResetProcessState();
        fs::create_directory(temporary);
        fs::copy_file(DELIVERED_INSTALLER, installer);
    }

    TForm1& Create(bool japanese, sorvex::SystemChoice given = {}) {
        WindowServices services = InstallerServices(installer, std::move(given));
        services.SystemLanguageIsJapanese = [japanese] { return japanese; };
        application.Initialize();
        application.CreateForm(Form1, services);
        TForm1& form = *Form1;
        form.Timer1->OnTimer = [this, &form](ui::TObject* sender) {
            form.Timer1Timer(sender);
            ticks.push_back({form.Label1->Caption, form.Label1->Visible, form.Button1->Enabled,
                             form.Button2->Enabled, form.ProgressBar1->Position});
        };
        backend.AdvanceOnEveryProcessMessages(100ms);
        return form;
    }

    // Clicks Next and serves the queue once, which runs the whole sequence.
    void ClickNext(TForm1& form) {
        backend.Click(*form.Button1);
        application.ProcessMessages();
    }

    fixtures::Bytes Player() const { return fixtures::ReadFile(player.Image()); }

    // Next, with the write of the new firmware's second piece failing.
    void FailAfterTheFirstWrite(TForm1& form) {
        platform::SetWriteFault(fixtures::FailingTheSecondFirmwarePiece());
        ClickNext(form);
        platform::SetWriteFault({});
    }

    fixtures::TestDirectory directory;
    fixtures::PlayerTestDisk player{directory};
    std::string temporary = directory.File("tmp");
    fixtures::ScopedVariable tmpdir{"TMPDIR", temporary};
    std::string installer = directory.File("sorvex-installer");
    ui::ScriptedBackend backend;
    ui::TApplication application{backend};
    std::vector<Tick> ticks;
};

TEST_P(InstallerWindow, InstallsWholeAndFinishesWithoutTouchingAnything) {
    const bool japanese = GetParam();
    const WindowTexts& texts = TextsFor(japanese);
    TForm1& form = Create(japanese);
    EXPECT_EQ(form.Label1->Caption, texts.StartPrompt);
    EXPECT_FALSE(fs::is_empty(temporary)) << "work files named at creation";

    ClickNext(form);

    // Installing: blinking, Next disabled, Cancel enabled until the first write.
    ASSERT_GT(ticks.size(), 4u);
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        EXPECT_EQ(ticks[i].label, texts.Installing);
        EXPECT_EQ(ticks[i].labelVisible, i % 2 == 1) << "tick " << i;
        EXPECT_FALSE(ticks[i].button1Enabled);
    }
    EXPECT_TRUE(ticks.front().button2Enabled);
    EXPECT_FALSE(ticks.back().button2Enabled);
    ExpectTheBarToFillOnce(form, ticks, texts.InstallProgress);

    // Done.
    EXPECT_TRUE(backend.Messages().empty());
    EXPECT_EQ(InstallDone, 1);
    // Then where the player's backup is (a disk image has nothing to unplug).
    const sorvex::InstallReason backup = sorvex::BackupKept(directory.File("backups") + "/x");
    EXPECT_EQ(form.Label1->Caption,
              texts.Done + ("\n" + (japanese ? backup.Japanese : backup.English)));
    EXPECT_TRUE(form.Label1->Visible);
    EXPECT_EQ(form.Button1->Caption, texts.FinishButton);
    EXPECT_TRUE(form.Button1->Enabled);
    EXPECT_FALSE(form.Button2->Enabled);
    EXPECT_FALSE(form.Timer1->Enabled);
    EXPECT_TRUE(fs::is_empty(temporary));
    const fixtures::Bytes installed = Player();
    const fixtures::Bytes image = fixtures::ReadFile(japanese ? JAPANESE_IMAGE : ENGLISH_IMAGE);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), installed.begin() + LinuxOffset));
    EXPECT_NE(installed, player.Original());

    // "&Finish" closes the window and changes nothing.
    backend.Click(*form.Button1);
    application.Run();
    EXPECT_FALSE(backend.IsShowing(form));
    EXPECT_EQ(Player(), installed);
    EXPECT_TRUE(fs::is_empty(temporary));
    EXPECT_TRUE(backend.Messages().empty());
}

// The player's table puts its music inside the planned Linux partition, so the sequence fails
// before the first write.
TEST_P(InstallerWindow, SettlesAfterAFailureWithItsReason) {
    const bool japanese = GetParam();
    fixtures::Bytes sector = fixtures::ReadBytes(player.Image(), 0, SectorSize);
    PutLe32(sector, PartitionEntryOffset(2) + EntryFirstSector, 70000);
    fixtures::WriteBytes(player.Image(), 0, sector);
    const fixtures::Bytes before = Player();
    TForm1& form = Create(japanese);

    ClickNext(form);

    ASSERT_EQ(backend.Messages().size(), 1u);
    EXPECT_EQ(backend.Messages()[0].Text, "Failed In Installation");
    InstallFailure failure;
    failure.Cause = FailureCause::PlayerDoesNotFit;
    failure.Detail = PlanMismatchText(PlanMismatch::MusicTooEarly);
    const InstallReason reason = ReasonFor(failure);
    EXPECT_EQ(form.Label1->Caption, japanese ? reason.Japanese : reason.English);
    EXPECT_TRUE(form.Label1->Visible);
    EXPECT_FALSE(form.Timer1->Enabled);
    EXPECT_FALSE(form.Button1->Enabled);
    EXPECT_TRUE(form.Button2->Enabled);
    EXPECT_EQ(InstallDone, 0);
    EXPECT_TRUE(fs::is_empty(temporary));
    EXPECT_EQ(Player(), before);

    backend.Click(*form.Button2);
    application.Run();
    EXPECT_FALSE(backend.IsShowing(form));
}

// On an installed player the window offers its backup; "Restore" puts the player back byte for
// byte, blinking its own text while it runs.
TEST_P(InstallerWindow, RestoresAnInstalledPlayerFromItsBackup) {
    const bool japanese = GetParam();
    const WindowTexts& texts = TextsFor(japanese);
    {
        InstallSession session({installer, false});
        ASSERT_FALSE(session.Find().has_value());
        ASSERT_TRUE(session.Run({}).Succeeded);
    }
    TForm1& form = Create(japanese);
    const InstallReason notice = RestoreNotice();
    EXPECT_EQ(form.Label1->Caption, std::string(texts.StartPrompt) + "\n" +
                                        (japanese ? notice.Japanese : notice.English));
    ASSERT_TRUE(form.Button3->Visible);

    backend.Click(*form.Button3);
    application.ProcessMessages();

    ASSERT_GT(ticks.size(), 2u);
    for (const Tick& tick : ticks) {
        EXPECT_EQ(tick.label, texts.Restoring);
        EXPECT_FALSE(tick.button1Enabled);
    }
    ExpectTheBarToFillOnce(form, ticks, texts.RestoreProgress);
    EXPECT_TRUE(backend.Messages().empty());
    EXPECT_EQ(form.Label1->Caption, texts.Restored);
    EXPECT_FALSE(form.Button3->Visible);
    EXPECT_TRUE(form.Button1->Enabled);
    EXPECT_TRUE(Player() == player.Original()) << "not the original disk";
    EXPECT_TRUE(fs::is_empty(temporary)) << "the work files named at creation";
}

// An install that fails after its first write names where the backup is and offers it: Restore, in
// the same window, gives the original disk back.
TEST_P(InstallerWindow, RestoresAPlayerLeftHalfWrittenByAFailedInstall) {
    const bool japanese = GetParam();
    TForm1& form = Create(japanese);
    FailAfterTheFirstWrite(form);
    ASSERT_EQ(backend.Messages().size(), 1u);
    const fs::path kept = *fs::directory_iterator(directory.File("backups"));
    const InstallReason backup = BackupKept(kept.string());
    const InstallReason offer = RestoreNotice();
    const std::string label = form.Label1->Caption;
    EXPECT_NE(label.find(japanese ? backup.Japanese + "\n" + offer.Japanese
                                  : backup.English + "\n" + offer.English),
              std::string::npos)
        << label;
    ASSERT_NE(Player(), player.Original());
    ASSERT_TRUE(form.Button3->Visible);
    EXPECT_TRUE(form.Button3->Enabled);
    EXPECT_FALSE(form.Button1->Enabled);

    backend.Click(*form.Button3);
    application.ProcessMessages();
    EXPECT_EQ(backend.Messages().size(), 1u);
    EXPECT_EQ(form.Label1->Caption, TextsFor(japanese).Restored);
    EXPECT_TRUE(Player() == player.Original()) << "not the original disk";
}

// A restore whose write of the boot-table sector fails, after the copy of the player's own system
// was written: the restore's own heading, the reason and where the backup is, and Restore offered
// again, which then gives the original disk back.
TEST_P(InstallerWindow, OffersARestoreCutShortAgainUnderItsOwnHeading) {
    const bool japanese = GetParam();
    {
        InstallSession session({installer, false});
        ASSERT_FALSE(session.Find().has_value());
        ASSERT_TRUE(session.Run({}).Succeeded);
    }
    const fs::path kept = *fs::directory_iterator(directory.File("backups"));
    TForm1& form = Create(japanese);
    ASSERT_TRUE(form.Button3->Visible);
    platform::SetWriteFault([](std::int64_t position, std::size_t) {
        return position == FirmwareOffset + static_cast<std::int64_t>(BootTableOffset);
    });
    backend.Click(*form.Button3);
    application.ProcessMessages();
    platform::SetWriteFault({});

    ASSERT_EQ(backend.Messages().size(), 1u);
    EXPECT_EQ(backend.Messages()[0].Text, TextsFor(japanese).RestoreFailed);
    InstallFailure failure;
    failure.Cause = FailureCause::WriteFailed;
    failure.Step = InstallStep::StartStagedSystem;
    failure.Position = FirmwareOffset + static_cast<std::int64_t>(BootTableOffset);
    const InstallReason reason = ReasonFor(failure, Operation::Restore);
    const InstallReason backup = BackupKept(kept.string());
    const InstallReason offer = RestoreNotice();
    EXPECT_EQ(form.Label1->Caption,
              japanese ? reason.Japanese + "\n" + backup.Japanese + "\n" + offer.Japanese
                       : reason.English + "\n" + backup.English + "\n" + offer.English);
    EXPECT_TRUE(form.Button3->Visible);
    EXPECT_TRUE(form.Button3->Enabled);
    EXPECT_FALSE(form.Button1->Enabled);

    backend.Click(*form.Button3);
    application.ProcessMessages();
    EXPECT_EQ(backend.Messages().size(), 1u);
    EXPECT_EQ(form.Label1->Caption, TextsFor(japanese).Restored);
    EXPECT_TRUE(Player() == player.Original()) << "not the original disk";
}

// A kernel and a root image of the user's, given on the command line: checked at creation, named
// under the prompt, and installed in place of the carried ones (the root image in the other
// language than the window's, so that it cannot be the carried one).
TEST_P(InstallerWindow, InstallsTheUsersOwnSystem) {
    const bool japanese = GetParam();
    const std::string kernel = directory.File("zImage");
    // A raw image's first word is an ARM branch; the rest is a pattern found nowhere else.
    fixtures::Bytes kernelBytes{0x06, 0x00, 0x00, 0xea};
    for (std::uint32_t i = 0, x = 12345; i < 65536; ++i) {
        x = x * 1103515245u + 12345u;
        kernelBytes.push_back(static_cast<std::uint8_t>(x >> 16));
    }
    fixtures::WriteFile(kernel, kernelBytes);
    const std::string rootImage = japanese ? ENGLISH_IMAGE : JAPANESE_IMAGE;

    TForm1& form = Create(japanese, {.KernelPath = kernel, .RootImagePath = rootImage});
    const std::string named = form.Label1->Caption;
    EXPECT_NE(named.find(kernel), std::string::npos) << named;
    EXPECT_NE(named.find(rootImage), std::string::npos) << named;
    ASSERT_TRUE(form.Button1->Enabled) << named;

    ClickNext(form);
    ASSERT_EQ(InstallDone, 1) << form.Label1->Caption;
    const fixtures::Bytes installed = Player();
    const fixtures::Bytes linuxPartition(installed.begin() + LinuxOffset,
                                         installed.begin() + LinuxOffset + LinuxPartitionSize);
    EXPECT_TRUE(linuxPartition == fixtures::ReadFile(rootImage)) << "not the chosen root image";
    const auto firmware = installed.begin() + FirmwareOffset;
    EXPECT_NE(std::search(firmware, firmware + FirmwarePartitionSize, kernelBytes.begin(),
                          kernelBytes.end()),
              firmware + FirmwarePartitionSize)
        << "the chosen kernel is not in the new firmware";
}

INSTANTIATE_TEST_SUITE_P(Languages, InstallerWindow, testing::Values(false, true),
                         [](const auto& language) {
                             return language.param ? "Japanese" : "English";
                         });

using InstallerWindowAlone = InstallerWindow;

// A kernel file that is no raw image is refused at creation with its reason naming it, and Next
// stays disabled: nothing can be written.
TEST_F(InstallerWindowAlone, AKernelItCannotUseIsRefusedBeforeNext) {
    const std::string notAKernel = directory.File("notes.txt");
    fixtures::WriteFile(notAKernel, fixtures::Bytes(4096, 'x'));
    TForm1& form = Create(false, {.KernelPath = notAKernel});
    EXPECT_NE(form.Label1->Caption.find(notAKernel), std::string::npos) << form.Label1->Caption;
    EXPECT_FALSE(form.Button1->Enabled);
    EXPECT_TRUE(form.Button4->Enabled) << "the user can choose again";
    EXPECT_TRUE(Player() == player.Original());
}

// Cancel, clicked while the first long step copies, stops the sequence before anything is
// written, and so does an interrupt of the process; the window closes with the work files gone.
TEST_F(InstallerWindowAlone, CancelBeforeTheFirstWriteLeavesThePlayerAsItWas) {
    TForm1& form = Create(false);
    backend.Click(*form.Button1);
    backend.Click(*form.Button2, 1ms);
    application.Run();

    EXPECT_FALSE(backend.IsShowing(form));
    EXPECT_TRUE(backend.Messages().empty());
    EXPECT_EQ(Player(), player.Original());
    EXPECT_TRUE(fs::is_empty(temporary));
    EXPECT_EQ(InstallDone, 0);
}

TEST_F(InstallerWindowAlone, AnInterruptBeforeTheFirstWriteLeavesThePlayerAsItWas) {
    TForm1& form = Create(false);
    backend.Click(*form.Button1);
    backend.Post([&form] { form.Interrupted(); }, 1ms);
    application.Run();

    EXPECT_FALSE(backend.IsShowing(form));
    EXPECT_TRUE(backend.Messages().empty());
    EXPECT_EQ(Player(), player.Original());
    EXPECT_TRUE(fs::is_empty(temporary));
}

// Closed after an install that failed half way and started again, the window offers the backup
// from detection.
TEST_F(InstallerWindowAlone, StartedAgainAfterAFailedInstallItOffersTheBackup) {
    TForm1& form = Create(false);
    FailAfterTheFirstWrite(form);
    backend.Click(*form.Button2);
    application.Run();

    ResetProcessState();
    ui::ScriptedBackend again;
    ui::TApplication restart{again};
    restart.Initialize();
    TForm1* restarted = nullptr;
    restart.CreateForm(restarted, InstallerServices(installer));
    ASSERT_TRUE(restarted->Button3->Visible);
    again.Click(*restarted->Button3);
    restart.ProcessMessages();
    EXPECT_TRUE(Player() == player.Original()) << "not the original disk";
}

// Another program holds the player when the window opens: it says so and names no work file.
TEST_F(InstallerWindowAlone, APlayerInUseAtStartIsNamedAndNextStaysDisabled) {
    const int other = open(player.Image().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    TForm1& form = Create(false);
    close(other);
    EXPECT_EQ(form.Label1->Caption, "The player is in use: another program has " + player.Image() +
                                        " open. Close it, or unmount or eject it, first");
    EXPECT_FALSE(form.Button1->Enabled);
    EXPECT_TRUE(fs::is_empty(temporary));
}

// Without a player the window opens in the no-player state and names no work file.
TEST_F(InstallerWindowAlone, NoPlayerAtStart) {
    fs::remove(player.Image());
    TForm1& form = Create(false);
    EXPECT_EQ(form.Label1->Caption, EnglishTexts.NotFound);
    EXPECT_FALSE(form.Button1->Enabled);
    EXPECT_TRUE(fs::is_empty(temporary));
}

// A player removed before the click: the not-found text, no timer, and Cancel still removes the
// work files named at creation.
TEST_F(InstallerWindowAlone, PlayerGoneBeforeTheClick) {
    TForm1& form = Create(false);
    fs::remove(player.Image());
    ClickNext(form);
    EXPECT_EQ(form.Label1->Caption, EnglishTexts.NotFound);
    EXPECT_FALSE(form.Button1->Enabled);
    EXPECT_FALSE(form.Timer1->Enabled);
    EXPECT_FALSE(fs::is_empty(temporary));

    backend.Click(*form.Button2);
    application.Run();
    EXPECT_FALSE(backend.IsShowing(form));
    EXPECT_TRUE(fs::is_empty(temporary));
}

} // namespace
