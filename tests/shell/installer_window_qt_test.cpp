// The installer on Qt Widgets with the offscreen platform: a whole install on a simulated player by
// clicking "&Next >", with the installer's real services and its own copy of the delivered file.
#include "fake_installer.h"
#include "layout/disk_map.h"
#include "shell/installer_services.h"
#include "tests/fixtures/player_test_disk.h"
#include "ui/qt/qt_backend.h"

#include <QLabel>
#include <QPushButton>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

using namespace sorvex;
namespace fs = std::filesystem;

TEST(InstallerQtWindow, InstallsWholeByClickingNext) {
    ResetProcessState();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    fixtures::TestDirectory directory;
    fixtures::PlayerTestDisk player{directory};
    const std::string temporary = directory.File("tmp");
    fs::create_directory(temporary);
    fixtures::ScopedVariable tmpdir{"TMPDIR", temporary};
    // Qt's runtime directory would otherwise go into TMPDIR, where only work files may be.
    const std::string runtime = directory.File("runtime");
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    fixtures::ScopedVariable runtimeDir{"XDG_RUNTIME_DIR", runtime};
    const std::string installer = directory.File("sorvex-installer");
    fs::copy_file(DELIVERED_INSTALLER, installer);

    int argc = 1;
    char name[] = "sorvex-installer";
    char* argv[] = {name, nullptr};
    ui::QtBackend backend{argc, argv};
    ui::TApplication application{backend};
    WindowServices services = InstallerServices(installer);
    services.SystemLanguageIsJapanese = [] { return false; };
    application.Initialize();
    application.CreateForm(Form1, services);
    backend.ShowForm(*Form1);
    application.ProcessMessages();

    auto* next = static_cast<QPushButton*>(backend.WidgetOf(*Form1, *Form1->Button1));
    ASSERT_EQ(next->text(), "&Next >");
    next->click();
    application.ProcessMessages();

    EXPECT_EQ(static_cast<QLabel*>(backend.WidgetOf(*Form1, *Form1->Label1))->text(),
              "The installation completed successfully");
    EXPECT_EQ(next->text(), "&Finish");
    EXPECT_TRUE(next->isEnabled());
    EXPECT_FALSE(backend.WidgetOf(*Form1, *Form1->Button2)->isEnabled());
    EXPECT_EQ(InstallDone, 1);
    const fixtures::Bytes image = fixtures::ReadFile(ENGLISH_IMAGE);
    EXPECT_EQ(fixtures::ReadBytes(player.Image(), LinuxOffset, std::ssize(image)), image);
    EXPECT_TRUE(fs::is_empty(temporary));
}

} // namespace
