// The window layer on Qt Widgets with the offscreen platform: the native widgets follow the
// controls' state, and native clicks, timer ticks, close requests and message boxes reach the
// layer.
#include "ui/application.h"
#include "ui/qt/qt_backend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Checks that a form's state and its Qt widgets agree in both directions. The fixture shows a
// SmallForm through the backend and keeps pointers to its native window, button and label; each
// test then changes one side and looks at the other. Changes to the form are expected in the
// widgets after ProcessMessages, while native clicks and close requests reach the form's handlers
// at once. Those handlers count their calls in the form, and the tests read the counters.
class SmallForm : public ui::TForm {
  public:
    explicit SmallForm(ui::TApplication& owner) : TForm(owner, "SmallForm") {
        Caption = "Small";
        Left = 40;
        Top = 30;
        ClientWidth = 300;
        ClientHeight = 200;
        BorderStyle = ui::TBorderStyle::Single;
        BorderIcons = {.SystemMenu = true, .Minimize = false, .Maximize = false};
        Status = Create<ui::TLabel>("Status");
        Status->Left = 10;
        Status->Top = 12;
        Status->Width = 50;
        Status->Height = 16;
        Status->Caption = "Waiting";
        Ok = Create<ui::TButton>("Ok");
        Ok->Left = 100;
        Ok->Top = 160;
        Ok->Width = 89;
        Ok->Height = 25;
        Ok->Caption = "&Go";
        Ok->OnClick = [this](ui::TObject*) { ++Clicks; };
        Blink = Create<ui::TTimer>("Blink");
        // Starts switched off, so the label does not blink in tests that are not about the timer.
        Blink->Enabled = false;
        Blink->Interval = 100;
        // The comma makes one statement of two steps: each tick flips the label and is counted, so
        // an odd count leaves the label opposite to how it began.
        Blink->OnTimer = [this](ui::TObject*) { Status->Visible = !Status->Visible, ++Ticks; };
        OnCloseQuery = [this](ui::TObject*, bool& canClose) {
            ++CloseQueries;
            // The answer comes from a field, so one test can first refuse a close and then allow
            // it.
            canClose = AllowClose;
        };
    }
    ui::TLabel* Status;
    ui::TButton* Ok;
    ui::TTimer* Blink;
    int Clicks = 0;
    int Ticks = 0;
    int CloseQueries = 0;
    bool AllowClose = false;
};

// Each test gets its own application, backend and form. The order in the constructor matters:
// CreateForm sets the form pointer, and the widgets are looked up once ShowForm has been called.
class QtLayer : public testing::Test {
  protected:
    QtLayer() {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        application.Initialize();
        application.CreateForm(form);
        backend.ShowForm(*form);
        window = backend.WindowOf(*form);
        okButton = static_cast<QPushButton*>(backend.WidgetOf(*form, *form->Ok));
        status = static_cast<QLabel*>(backend.WidgetOf(*form, *form->Status));
    }

    // Members are initialised in the order of declaration: name before argv, both before the
    // backend that is given them, and the backend before the application that refers to it.
    int argc = 1;
    char name[32] = "qt_backend_test";
    char* argv[2] = {name, nullptr};
    ui::QtBackend backend{argc, argv};
    ui::TApplication application{backend};
    SmallForm* form = nullptr;
    QWidget* window = nullptr;
    QPushButton* okButton = nullptr;
    QLabel* status = nullptr;
};

TEST_F(QtLayer, WindowFollowsTheDesign) {
    EXPECT_EQ(window->windowTitle(), "Small");
    EXPECT_EQ(window->pos(), QPoint(40, 30));
    EXPECT_EQ(window->size(), QSize(300, 200));
    // Equal limits leave no room to resize, which is how the single border shows in Qt.
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "fixed size";
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(window->palette().color(QPalette::Window),
              QApplication::palette().color(QPalette::Button));
    EXPECT_EQ(okButton->geometry(), QRect(100, 160, 89, 25));
    EXPECT_FALSE(okButton->autoDefault());
    EXPECT_FALSE(okButton->isDefault());
    EXPECT_EQ(okButton->shortcut(), QKeySequence(Qt::ALT | Qt::Key_G)) << "access key from &";
    EXPECT_EQ(status->pos(), QPoint(10, 12));
    // The design gave the label 50 by 16, but the text decides its size.
    EXPECT_EQ(status->size(), status->sizeHint()) << "the label's size follows its text";
}

TEST_F(QtLayer, StateChangesReachTheWidgetsWhenTheQueueIsServed) {
    form->Ok->Caption = "Done";
    form->Ok->Enabled = false;
    form->Status->Caption = "A much longer status text than before";
    // The new state is looked for after this call, not straight after the assignments.
    application.ProcessMessages();
    EXPECT_EQ(okButton->text(), "Done");
    EXPECT_FALSE(okButton->isEnabled());
    EXPECT_EQ(status->text(), "A much longer status text than before");
    EXPECT_EQ(status->width(), status->sizeHint().width());
}

TEST_F(QtLayer, NativeClicksReachOnlyAnEnabledButton) {
    QTest::mouseClick(okButton, Qt::LeftButton);
    EXPECT_EQ(form->Clicks, 1);
    form->Ok->Enabled = false;
    // Without this the native button might still be enabled, and the second click could count.
    application.ProcessMessages();
    QTest::mouseClick(okButton, Qt::LeftButton);
    EXPECT_EQ(form->Clicks, 1);
}

TEST_F(QtLayer, TimerTicksArriveThroughProcessMessages) {
    form->Blink->Enabled = true;
    QElapsedTimer clock;
    clock.start();
    // Ends at the third tick, or after ten seconds so that a dead timer fails the test instead of
    // hanging it. Three intervals of 100 ms take about 300 ms, and the check below allows 270.
    while (form->Ticks < 3 && clock.elapsed() < 10000) {
        application.ProcessMessages();
        QThread::msleep(5);
    }
    // Qt lets coarse timers fire up to 5% early.
    EXPECT_GE(clock.elapsed(), 270) << "one tick per interval";
    form->Blink->Enabled = false;
    application.ProcessMessages();
    const int ticks = form->Ticks;
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(status->isVisible(), form->Status->Visible);
    // Long enough for two more ticks of 100 ms, had the timer stayed on.
    QThread::msleep(250);
    application.ProcessMessages();
    EXPECT_EQ(form->Ticks, ticks) << "a disabled timer stops";
}

TEST_F(QtLayer, TitleBarCloseAsksTheFormAndTheWindowStaysUntilTheLoopEnds) {
    // close() delivers the close event directly, so the form has answered by the next line.
    // AllowClose is still false, so the first request is refused.
    window->close();
    EXPECT_EQ(form->CloseQueries, 1);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(application.Terminated());
    form->AllowClose = true;
    window->close();
    EXPECT_TRUE(application.Terminated());
    EXPECT_TRUE(window->isVisible()) << "until the running handler returns to the loop";
    // The application is already terminated, so Run is expected to return by itself, with the
    // window hidden.
    application.Run();
    EXPECT_FALSE(window->isVisible());
}

TEST_F(QtLayer, MessageBoxIsModalWithOkAndTheProgramsTitle) {
    QString title, text;
    // Set up beforehand because ShowMessage blocks until the box is closed. The timer fires inside
    // the box's own event loop, while title and text are still alive.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A failure here returns from the lambda alone, not from the test.
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        // Ends the box's loop and lets ShowMessage return; the title and text must be read first.
        box->accept();
    });
    ui::ShowMessage("Failed In Installation");
    EXPECT_EQ(text, "Failed In Installation");
    EXPECT_EQ(title, QString::fromStdString(application.Title()));
    EXPECT_FALSE(title.isEmpty());
}

} // namespace
