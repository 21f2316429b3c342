// The wizard window in each of its states, in English and in Japanese, on the native backend that
// this system builds (Qt offscreen on Linux, Win32 under Wine on Windows). Each state is reached
// through the window's own handlers and the steps the install sequence shows; for each, a picture
// and the texts as the native window shows them go into the build tree for a reviewer, and the
// test asks that every control lies inside the window, clear of the others, as big as its text,
// and drawn whole.
#include "fake_installer.h"
#include "install/install_failure.h"
#include "shell/texts/chosen_system_texts.h"
#include "shell/texts/install_reasons.h"
#include "shell/texts/release_texts.h"
#include "shell/window/own_system_dialog.h"
#include "tests/fixtures/system_traits.h"
#include "tests/ui/native_view.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Pictures at a display scale other than 1 go to a folder of their own (screenshots/
// window-states-x2 and so on): on Qt the scale CTest's scaled runs set in QT_SCALE_FACTOR, under
// Wine the one the Windows stage names in SORVEX_DISPLAY_SCALE when it has set the prefix's DPI.
std::string ScreenshotDirectory() {
    const char* scale = std::getenv(DISPLAY_SCALE_VARIABLE);
    const bool scaled = scale != nullptr && *scale != '\0' && std::string(scale) != "1";
    return std::string(SCREENSHOT_DIR) + (scaled ? std::string("-x") + scale : "");
}

using ui::testing::NativeView;
using ui::testing::Place;

struct Language {
    const char* name;
    bool japanese;
};

void PrintTo(const Language& language, std::ostream* out) {
    *out << language.name;
}

bool Overlap(const Place& a, const Place& b) {
    return a.Left < b.Left + b.Width && b.Left < a.Left + a.Width && a.Top < b.Top + b.Height &&
           b.Top < a.Top + a.Height;
}

std::string InLanguage(const sorvex::InstallReason& reason, bool japanese) {
    return japanese ? reason.Japanese : reason.English;
}

std::string Reason(const sorvex::InstallFailure& failure, bool japanese) {
    return InLanguage(sorvex::ReasonFor(failure), japanese);
}

// Where a real install's backup goes on Linux; the longest line the window then shows.
constexpr char BackupPath[] =
    "/var/lib/sorvex-installer/backups/player-efbeadde-3816MiB-20261217-093000.sorvex-backup";

// A user's own system as a Windows user names it: paths with backslashes, which the Japanese
// window must show as such.
constexpr char KernelPath[] = "C:\\Users\\mika\\images\\zImage";
constexpr char RootImagePath[] = "C:\\Users\\mika\\images\\rootfs.ext2.xz";

sorvex::ChosenCheck KernelCheck() {
    sorvex::ChosenCheck check;
    check.Path = KernelPath;
    check.File.FileLength = 1843200;
    check.File.ContentLength = 1843200;
    check.File.Sha256 = "3f79bb7b435b05321651daefd374cdc681dc06faa65e374e38337b88ca046dea";
    return check;
}

sorvex::ChosenCheck RootImageCheck(bool refused) {
    sorvex::ChosenCheck check;
    check.Path = RootImagePath;
    check.File.Form = sorvex::FileForm::Xz;
    check.File.FileLength = 5120344;
    check.File.ContentLength = 32901120;
    check.File.Sha256 = "9a271f2a916b0b6ee6cecb2426f0b3206ef074578be55d9bc94f6f3fe3ab86aa";
    check.Image.FileSystemSize = 32901120;
    if (refused) {
        check.Problem = sorvex::ChosenProblem::HashDiffers;
        check.WantedSha256 = "b5bb9d8014a0f9b1d61e21e796d78dccdf1352f23cd32812f4850b878ae4944c";
    }
    return check;
}

// What the window's services say of that system, in the window's language.
CheckedSystem Checked(bool refused, bool japanese) {
    using sorvex::ChosenFileRole;
    CheckedSystem checked{.Choice = {.KernelPath = KernelPath, .RootImagePath = RootImagePath}};
    checked.KernelText =
        InLanguage(sorvex::ChosenSummary(KernelCheck(), ChosenFileRole::Kernel), japanese);
    const sorvex::ChosenCheck root = RootImageCheck(refused);
    checked.RootImageText =
        InLanguage(refused ? sorvex::ChosenRefusal(root, ChosenFileRole::RootImage)
                           : sorvex::ChosenSummary(root, ChosenFileRole::RootImage),
                   japanese);
    checked.Refusal = refused ? InLanguage(sorvex::ChosenRefusal(root, ChosenFileRole::RootImage,
                                                                 sorvex::RefusalLength::Brief),
                                           japanese)
                              : "";
    return checked;
}

class WindowStates : public testing::TestWithParam<Language> {
  protected:
    WindowStates() {
        ResetProcessState();
        installer.japanese = GetParam().japanese;
        std::filesystem::create_directories(ScreenshotDirectory());
    }

    void Open() {
        application.Initialize();
        application.CreateForm(Form1, installer.Services());
        // While a state is pictured its blink is held: on a loaded machine two pictures may take
        // longer than a tick, and would otherwise never be taken with the text showing.
        Form1->Timer1->OnTimer = [this](ui::TObject* sender) {
            if (picturing) {
                return;
            }
            Form1->Timer1Timer(sender);
            ++ticks;
        };
        native.TheBackend().ShowForm(*Form1);
    }

    void ClickNext() { native.Click(*Form1, *Form1->Button1); }

    // Serves the queue until what the changes made has been painted.
    void Settle() {
        for (int round = 0; round < 3; ++round) {
            application.ProcessMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    }

    // Pictures the window with its status text showing and checks it. While the text blinks, the
    // pictures are taken right after the tick that showed it, with the blink held meanwhile.
    void Record(const std::string& state) {
        const std::string stem = ScreenshotDirectory() + "/" + state + "-" + GetParam().name;
        for (int attempt = 0; attempt < 10; ++attempt) {
            if (Form1->Timer1->Enabled) {
                const int before = ticks;
                while (ticks == before) {
                    application.ProcessMessages();
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            }
            if (!Form1->Label1->Visible) {
                continue;
            }
            picturing = true;
            Settle();
            const ui::testing::Picture drawn = native.PictureOf(*Form1, stem);
            native.RepaintWhole(*Form1);
            Settle();
            const ui::testing::Picture repainted = native.PictureOf(*Form1, "");
            picturing = false;
            std::ptrdiff_t differing = 0;
            for (std::size_t i = 0; i < drawn.Pixels.size(); ++i) {
                differing += drawn.Pixels[i] != repainted.Pixels.at(i);
            }
            // A loaded machine may not have painted yet: pictured again, a window that was only
            // slow comes out whole, while one left half drawn stays so until the last attempt.
            if (differing != 0 && attempt + 1 < 10) {
                continue;
            }
            WriteTexts(stem + ".txt");
            CheckPlaces();
            EXPECT_EQ(differing, 0) << "pixels that a full repaint changes in " << stem << ".png";
            return;
        }
        ADD_FAILURE() << "no picture of " << state << " with its text showing";
    }

    // The caption, and each control as the native window shows it.
    void WriteTexts(const std::string& path) const {
        std::ofstream out(path);
        out << "caption: " << native.Title(*Form1) << "\n";
        const auto shown = [this](const ui::TControl& control) {
            return native.IsShown(*Form1, control) ? "" : " (hidden)";
        };
        const auto enabled = [this](const ui::TControl& control) {
            return native.IsEnabled(*Form1, control) ? " (enabled)" : " (disabled)";
        };
        out << "Label1: " << native.TextOf(*Form1, *Form1->Label1) << shown(*Form1->Label1) << "\n";
        for (const ui::TButton* button :
             {Form1->Button1, Form1->Button2, Form1->Button3, Form1->Button4}) {
            out << button->Name << ": " << native.TextOf(*Form1, *button) << enabled(*button)
                << shown(*button) << "\n";
        }
        if (native.IsShown(*Form1, *Form1->ProgressBar1)) {
            out << "ProgressBar1: " << native.ProgressOf(*Form1, *Form1->ProgressBar1) << "% \""
                << native.AccessibleNameOf(*Form1, *Form1->ProgressBar1) << "\"\n";
        }
        out << "picture: " << (native.IsShown(*Form1, *Form1->Image1) ? "Image1" : "Image2")
            << "\n";
    }

    // Inside the client area, the label as big as its text and clear of the pictures and the
    // shown buttons, and those clear of each other.
    void CheckPlaces() const {
        const Place label = native.PlaceOf(*Form1, *Form1->Label1);
        const Place picture = native.PlaceOf(*Form1, *Form1->Image2);
        std::vector<std::pair<std::string, Place>> buttons;
        for (const ui::TButton* button :
             {Form1->Button1, Form1->Button2, Form1->Button3, Form1->Button4}) {
            if (native.IsShown(*Form1, *button)) {
                buttons.emplace_back(button->Name, native.PlaceOf(*Form1, *button));
            }
        }
        // The bar, where it shows, is one more control that nothing may cover.
        if (native.IsShown(*Form1, *Form1->ProgressBar1)) {
            buttons.emplace_back("ProgressBar1", native.PlaceOf(*Form1, *Form1->ProgressBar1));
        }
        std::vector<std::pair<std::string, Place>> all = buttons;
        all.emplace_back("Label1", label);
        // The client area as the system shows it: at another display scale than 100 % it is
        // that much larger than the design.
        const Place client = native.Window(*Form1);
        for (const auto& [name, place] : all) {
            EXPECT_GE(place.Left, 0) << name;
            EXPECT_GE(place.Top, 0) << name;
            EXPECT_LE(place.Left + place.Width, client.Width) << name << " cut off";
            EXPECT_LE(place.Top + place.Height, client.Height) << name << " cut off";
        }
        EXPECT_TRUE(native.FitsItsText(*Form1, *Form1->Label1));
        EXPECT_FALSE(Overlap(label, picture)) << "Label1 over the picture";
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            EXPECT_FALSE(Overlap(label, buttons[i].second)) << "Label1 over " << buttons[i].first;
            for (std::size_t j = i + 1; j < buttons.size(); ++j) {
                EXPECT_FALSE(Overlap(buttons[i].second, buttons[j].second))
                    << buttons[i].first << " over " << buttons[j].first;
            }
        }
    }

    // The dialog of "Use my own system..." showing the system, pictured as the window is, its
    // controls inside it and clear of each other.
    void RecordDialog(const CheckedSystem& system, const std::string& state) {
        TOwnSystemDialog* dialog = nullptr;
        application.CreateForm(dialog, installer.Services().CheckSystem, GetParam().japanese);
        dialog->Show(system);
        native.TheBackend().ShowForm(*dialog);
        Settle();
        const std::string stem = ScreenshotDirectory() + "/" + state + "-" + GetParam().name;
        native.PictureOf(*dialog, stem);
        std::ofstream out(stem + ".txt");
        out << "caption: " << native.Title(*dialog) << "\n";
        std::vector<std::pair<std::string, Place>> places;
        for (const auto& component : dialog->Components()) {
            const auto& control = dynamic_cast<const ui::TControl&>(*component);
            out << control.Name << ": " << native.TextOf(*dialog, control) << "\n";
            places.emplace_back(control.Name, native.PlaceOf(*dialog, control));
            if (dynamic_cast<const ui::TLabel*>(&control) != nullptr) {
                EXPECT_TRUE(native.FitsItsText(*dialog, control)) << control.Name;
            }
        }
        const Place client = native.Window(*dialog);
        for (std::size_t i = 0; i < places.size(); ++i) {
            const Place& place = places[i].second;
            EXPECT_LE(place.Left + place.Width, client.Width) << places[i].first;
            EXPECT_LE(place.Top + place.Height, client.Height) << places[i].first;
            for (std::size_t j = i + 1; j < places.size(); ++j) {
                EXPECT_FALSE(Overlap(place, places[j].second))
                    << places[i].first << " over " << places[j].first;
            }
        }
        native.TheBackend().HideForm(*dialog);
    }

    FakeInstaller installer;
    NativeView native;
    ui::TApplication application{native.TheBackend()};
    int ticks = 0;
    bool picturing = false;
};

TEST_P(WindowStates, Ready) {
    Open();
    Record("ready");
}

TEST_P(WindowStates, PlayerNotFound) {
    installer.search = {
        .Found = false, .DrivesRefused = false, .Unavailable = "", .Notice = "", .Backup = ""};
    Open();
    Record("player-not-found");
}

TEST_P(WindowStates, PlayerFormattedForMac) {
    installer.search.Found = false;
    installer.search.Unavailable = Reason(
        sorvex::FailureOf(sorvex::FailureCause::MacFormatted, "/dev/sdb"), GetParam().japanese);
    Open();
    Record("player-formatted-for-mac");
}

TEST_P(WindowStates, PlayerInUse) {
    sorvex::InstallFailure inUse;
    inUse.Cause = sorvex::FailureCause::InUse;
    inUse.Subject = sorvex::fixtures::PlayerInUseWhat;
    inUse.Detail = sorvex::fixtures::PlayerInUseMountPoint;
    installer.search.Unavailable = Reason(inUse, GetParam().japanese);
    Open();
    Record("player-in-use");
}

// While the sequence runs: the status text blinks; Cancel can stop it until the first write.
TEST_P(WindowStates, Installing) {
    installer.sequence = [this](TForm1& form) {
        form.ShowInstalling();
        Record("installing");
        form.ShowWritingBegun();
        form.ShowProgress(45, 100);
        Record("installing-writing");
    };
    Open();
    ClickNext();
    EXPECT_EQ(installer.sequenceRuns.size(), 1u);
}

// The completion texts replace the blinking one while it shows, as they do whenever the last
// write ends in a visible phase; under them, that the player may be unplugged, and where its
// backup is.
TEST_P(WindowStates, Completed) {
    installer.sequence = [this](TForm1& form) {
        form.ShowInstalling();
        form.ShowWritingBegun();
        Settle();
        sorvex::PlayerRelease ejected;
        ejected.Eject = sorvex::EjectState::Ejected;
        const bool japanese = GetParam().japanese;
        form.ShowDone("\n" + InLanguage(sorvex::AfterInstall(ejected), japanese) + "\n" +
                      InLanguage(sorvex::BackupKept(BackupPath), japanese));
    };
    Open();
    ClickNext();
    Record("completed");
}

// After a failure once writing has begun: the reason, where the backup is, and Restore offered.
TEST_P(WindowStates, FailedAfterWritingBegan) {
    sorvex::InstallFailure failure;
    failure.Cause = sorvex::FailureCause::WriteFailed;
    failure.Step = sorvex::InstallStep::WriteRootImage;
    failure.PlayerWritten = true;
    failure.Position = 12419584;
    ui::testing::MessageBoxSeen box;
    installer.sequence = [this, &failure, &box](TForm1& form) {
        form.ShowInstalling();
        form.ShowWritingBegun();
        Settle();
        native.CloseNextMessageBox(box);
        const bool japanese = GetParam().japanese;
        form.ShowFailure(Reason(failure, japanese) + "\n" +
                         InLanguage(sorvex::BackupKept(BackupPath), japanese) + "\n" +
                         InLanguage(sorvex::RestoreNotice(), japanese));
        form.OfferRestore(BackupPath);
    };
    Open();
    ClickNext();
    EXPECT_EQ(box.Text, "Failed In Installation");
    Record("failed-after-writing-began");
}

// A player that carries this installer's firmware, with a backup of its own kept: "Restore"
// beside Next, then the restore's running and completed texts.
TEST_P(WindowStates, RestoreOffered) {
    const bool japanese = GetParam().japanese;
    installer.search.Notice = InLanguage(sorvex::MountedNotice(), japanese) + "\n" +
                              InLanguage(sorvex::RestoreNotice(), japanese);
    installer.search.Backup = BackupPath;
    installer.sequence = [this, japanese](TForm1& form) {
        form.ShowInstalling();
        Record("restoring");
        form.ShowWritingBegun();
        Settle();
        sorvex::PlayerRelease ejected;
        ejected.Eject = sorvex::EjectState::Ejected;
        form.ShowDone("\n" + InLanguage(sorvex::AfterInstall(ejected), japanese));
    };
    Open();
    Record("ready-restore-offered");
    native.Click(*Form1, *Form1->Button3);
    EXPECT_EQ(installer.restoreRuns.size(), 1u);
    Record("restored");
}

// A restore that fails once it has begun to write: the restore's own heading in its box, the
// reason, where the backup is, and Restore offered again.
TEST_P(WindowStates, RestoreFailedAfterWritingBegan) {
    const bool japanese = GetParam().japanese;
    installer.search.Backup = BackupPath;
    sorvex::InstallFailure failure;
    failure.Cause = sorvex::FailureCause::WriteFailed;
    failure.Step = sorvex::InstallStep::RestoreFirmwareArea;
    failure.PlayerWritten = true;
    failure.Position = 1081856;
    ui::testing::MessageBoxSeen box;
    installer.sequence = [this, &failure, &box, japanese](TForm1& form) {
        form.ShowInstalling();
        form.ShowWritingBegun();
        Settle();
        native.CloseNextMessageBox(box);
        form.ShowFailure(Reason(failure, japanese) + "\n" +
                         InLanguage(sorvex::BackupKept(BackupPath), japanese) + "\n" +
                         InLanguage(sorvex::RestoreNotice(), japanese));
        form.OfferRestore(BackupPath);
    };
    Open();
    native.Click(*Form1, *Form1->Button3);
    EXPECT_EQ(box.Text, japanese ? "復元に失敗しました" : "Failed In Restore");
    Record("restore-failed-after-writing-began");
}

// The user's own system, chosen on the command line: named under the prompt; or refused, its
// reason in the prompt's place with Next disabled. Then the dialog showing it.
class OwnSystemStates : public WindowStates {
  protected:
    void RecordOwnSystem(bool refused) {
        const bool japanese = GetParam().japanese;
        installer.givenSystem = Checked(refused, japanese).Choice;
        installer.checkSystem = [refused, japanese](const sorvex::SystemChoice&) {
            return Checked(refused, japanese);
        };
        Open();
        EXPECT_EQ(Form1->Button1->Enabled, !refused);
        Record(refused ? "own-system-refused" : "own-system");
        RecordDialog(Checked(refused, japanese),
                     refused ? "own-system-dialog-refused" : "own-system-dialog");
    }
};

TEST_P(OwnSystemStates, Accepted) {
    RecordOwnSystem(false);
}

TEST_P(OwnSystemStates, Refused) {
    RecordOwnSystem(true);
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, OwnSystemStates,
                         testing::Values(Language{"en", false}, Language{"ja", true}),
                         [](const auto& param) { return std::string(param.param.name); });

INSTANTIATE_TEST_SUITE_P(BothLanguages, WindowStates,
                         testing::Values(Language{"en", false}, Language{"ja", true}),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
