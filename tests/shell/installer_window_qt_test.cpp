// The installer on Qt Widgets with the offscreen platform: a whole install on a simulated player by
// clicking "&Next >", with the installer's real services and its own copy of the delivered file;
// and the delivered program ended by a signal while it waits, which must take its work files along.
#include "disk/disk_map.h"
#include "fake_installer.h"
#include "shell/window/installer_services.h"
#include "tests/fixtures/player_test_disk.h"
#include "ui/qt/qt_backend.h"

#include <QLabel>
#include <QPushButton>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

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

    // The completion text, then where the backup is kept (a disk image has nothing to unplug).
    const QString label = static_cast<QLabel*>(backend.WidgetOf(*Form1, *Form1->Label1))->text();
    EXPECT_TRUE(label.startsWith("The installation completed successfully\nThe player's backup is "
                                 "kept in "))
        << label.toStdString();
    EXPECT_TRUE(label.endsWith("backups")) << label.toStdString();
    EXPECT_EQ(next->text(), "&Finish");
    EXPECT_TRUE(next->isEnabled());
    EXPECT_FALSE(backend.WidgetOf(*Form1, *Form1->Button2)->isEnabled());
    EXPECT_EQ(InstallDone, 1);
    const fixtures::Bytes image = fixtures::ReadFile(ENGLISH_IMAGE);
    EXPECT_EQ(fixtures::ReadBytes(player.Image(), LinuxOffset, std::ssize(image)), image);
    EXPECT_TRUE(fs::is_empty(temporary));
}

// Killed the way a desktop or a terminal ends a program, the window closes as Cancel would: the
// work files named when it found the player are gone, and the program ends by that signal.
TEST(InstallerQtWindow, ASignalWhileItWaitsTakesTheWorkFilesAlong) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        fixtures::TestDirectory directory;
        fixtures::PlayerTestDisk player{directory};
        const std::string temporary = directory.File("tmp");
        fs::create_directory(temporary);
        const std::string runtime = directory.File("runtime");
        fs::create_directory(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        fixtures::ScopedVariable tmpdir{"TMPDIR", temporary};
        fixtures::ScopedVariable runtimeDir{"XDG_RUNTIME_DIR", runtime};
        fixtures::ScopedVariable platform{"QT_QPA_PLATFORM", "offscreen"};

        std::string program = DELIVERED_INSTALLER;
        char* arguments[] = {program.data(), nullptr};
        pid_t child = 0;
        ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, arguments, environ), 0);
        // The work files are named once the window has found the player.
        for (int wait = 0; wait < 200 && fs::is_empty(temporary); ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_FALSE(fs::is_empty(temporary));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        kill(child, signal);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_TRUE(fs::is_empty(temporary));
        EXPECT_EQ(fixtures::ReadFile(player.Image()), player.Original());
    }
}

} // namespace
