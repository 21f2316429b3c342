// The window with the installer's real services, and so the platform's drive watch, on the native
// backend that this system builds (Qt offscreen on Linux, Win32 under Wine on Windows), started
// with an empty drive directory: a simulated player put there makes it ready without a click, and
// taking the player away makes it say again that no player is found.
#include "fake_installer.h"
#include "shell/texts/texts.h"
#include "shell/window/installer_services.h"
#include "tests/fixtures/player_test_disk.h"
#include "tests/ui/native_view.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace sorvex;
namespace fs = std::filesystem;
using ui::testing::NativeView;

// Serves the window's queue until its label shows `text`, ten seconds at most: not how soon, only
// that the change comes by itself.
bool LabelReaches(ui::TApplication& application, const NativeView& native, const TForm1& form,
                  const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        application.ProcessMessages();
        if (native.TextOf(form, *form.Label1) == text) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

TEST(WindowFollowsTheDriveDirectory, ReadyWhenAPlayerIsPutThereNotFoundWhenItGoes) {
    ResetProcessState();
    fixtures::TestDirectory made;
    fixtures::PlayerTestDisk player{made};
    fixtures::TestDirectory drives;
    fixtures::ScopedVariable driveDirectory{"SORVEX_DRIVE_DIR", drives.Path()};
    // Qt's runtime folder would otherwise go into TMPDIR, where only work files may be.
    fixtures::TestDirectory runtime;
    fs::permissions(runtime.Path(), fs::perms::owner_all);
    fixtures::ScopedVariable runtimeDir{"XDG_RUNTIME_DIR", runtime.Path()};
    // The work files go to the system's temporary folder: TMPDIR on Linux, TMP on Windows.
    fixtures::TestDirectory temporary;
    fixtures::ScopedVariable tmpdir{"TMPDIR", temporary.Path()};
    fixtures::ScopedVariable tmp{"TMP", temporary.Path()};

    NativeView native;
    ui::TApplication application{native.TheBackend()};
    application.Initialize();
    // Nothing is installed here, so the installer's own file is never read.
    WindowServices services = InstallerServices(made.File("sorvex-installer"));
    services.SystemLanguageIsJapanese = [] { return false; };
    application.CreateForm(Form1, services);
    TForm1& form = *Form1;
    native.TheBackend().ShowForm(form);
    application.ProcessMessages();
    EXPECT_EQ(native.TextOf(form, *form.Label1), EnglishTexts.NotFound);
    EXPECT_TRUE(fs::is_empty(temporary.Path()));

    const std::string attached = drives.File("drive0.img");
    fs::rename(player.Image(), attached);
    EXPECT_TRUE(LabelReaches(application, native, form, EnglishTexts.StartPrompt))
        << native.TextOf(form, *form.Label1);
    EXPECT_TRUE(native.IsEnabled(form, *form.Button1));
    EXPECT_FALSE(fs::is_empty(temporary.Path())) << "no work files named for the player";

    fs::remove(attached);
    EXPECT_TRUE(LabelReaches(application, native, form, EnglishTexts.NotFound))
        << native.TextOf(form, *form.Label1);
    EXPECT_FALSE(native.IsEnabled(form, *form.Button1));
    EXPECT_TRUE(fs::is_empty(temporary.Path())) << "the work files stayed after the player went";
}

} // namespace
