// The wizard window on Qt Widgets with the offscreen platform: every control where it was
// designed, the texts as shown (decoded from Shift-JIS in Japanese mode), a window at rest that
// makes no events of its own, and a screenshot of the window in each language written to the
// build tree.
#include "fake_installer.h"
#include "shell/texts/texts.h"
#include "shell/window/own_system_dialog.h"
#include "ui/qt/qt_backend.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMetaEnum>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// Runs the wizard form on the real Qt backend, once for each language, and reads the results from
// the Qt widgets, not from the form. The fixture creates and shows the form over a fake installer;
// a test then changes the form or clicks a widget, lets ProcessMessages carry the change across,
// and looks at the widget. The dialog test queues its steps with When before it clicks, because
// the click does not return until the dialog closes. EventLog records what reaches the window, to
// show that an unchanged form leaves it alone.
struct Language {
    const char* name;
    bool japanese;
    const char* caption;
    const char* prompt;
    const char* next;
    const char* cancel;
};

// GoogleTest finds this overload by the argument's type and names the language in its messages,
// where it would otherwise dump the struct's bytes.
void PrintTo(const Language& language, std::ostream* out) {
    *out << language.name;
}

const Language English = {
    "english", false,    "Sorvex Installer for Mini", "Click \"Next\" to start intallation",
    "&Next >", "&Cancel"};
const Language Japanese = {"japanese",
                           true,
                           "ミニ用ソルベックスインストーラー",
                           "インストールを開始するには「次へ」をクリック",
                           "次へ > (&N)",
                           "取り消し(&C)"};

class QtWindow : public testing::TestWithParam<Language> {
  protected:
    // The fake gets its language before the form is created from its services. The window is
    // looked up last, once the form has been shown and the queue served.
    QtWindow() {
        ResetProcessState();
        // Qt chooses its platform plugin from this variable when its application object is
        // created; the offscreen one needs no display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        installer.japanese = GetParam().japanese;
        application.Initialize();
        application.CreateForm(Form1, installer.Services());
        backend.ShowForm(*Form1);
        application.ProcessMessages();
        window = backend.WindowOf(*Form1);
    }
    template <class Widget> Widget* Native(const ui::TControl& control) {
        // The cast is unchecked: the caller must name the widget class that the backend made for
        // this control, QLabel for labels and pictures and QPushButton for buttons.
        return static_cast<Widget*>(backend.WidgetOf(*Form1, control));
    }

    // Members are built in this order and destroyed in reverse. The argument count and array must
    // come before the backend that receives them, and the application after the backend it runs
    // on.
    FakeInstaller installer;
    int argc = 1;
    // An array and not a literal, since argv needs a pointer to writable characters.
    char name[32] = "sorvex-installer";
    char* argv[2] = {name, nullptr};
    ui::QtBackend backend{argc, argv};
    ui::TApplication application{backend};
    QWidget* window = nullptr;
};

TEST_P(QtWindow, ControlsStandWhereDesigned) {
    EXPECT_EQ(window->pos(), QPoint(192, 114));
    EXPECT_EQ(window->size(), QSize(518, 308));
    // Equal limits mean that the user cannot resize the window.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    // With no icon, value(0) gives an invalid size, so the check fails without reading past an
    // empty list.
    EXPECT_EQ(window->windowIcon().availableSizes().value(0), QSize(32, 32));

    auto* image1 = Native<QLabel>(*Form1->Image1);
    auto* image2 = Native<QLabel>(*Form1->Image2);
    auto* label = Native<QLabel>(*Form1->Label1);
    auto* next = Native<QPushButton>(*Form1->Button1);
    auto* cancel = Native<QPushButton>(*Form1->Button2);
    // Both pictures fill the same rectangle, which ends at 16 + 281 = 297, level with the buttons'
    // lower edge at 272 + 25.
    EXPECT_EQ(image1->geometry(), QRect(16, 16, 145, 281));
    EXPECT_EQ(image2->geometry(), QRect(16, 16, 145, 281));
    EXPECT_EQ(image1->pixmap().size(), QSize(116, 260));
    EXPECT_EQ(image2->pixmap().size(), QSize(116, 260));
    // The pixmap is smaller than its label, 116 by 260 in 145 by 281, so the alignment decides
    // where it is drawn.
    EXPECT_EQ(image1->alignment(), Qt::AlignLeft | Qt::AlignTop);
    EXPECT_EQ(label->pos(), QPoint(168, 24));
    // The label is as wide as its text needs, which is what makes the next check one of the
    // prompt's length.
    EXPECT_EQ(label->width(), label->sizeHint().width());
    EXPECT_LE(label->geometry().right(), 518) << "the prompt fits in the window";
    EXPECT_EQ(next->geometry(), QRect(264, 272, 89, 25));
    EXPECT_EQ(cancel->geometry(), QRect(400, 272, 89, 25));
    EXPECT_EQ(next->nextInFocusChain(), cancel) << "tab order: Next, then Cancel";

    EXPECT_EQ(next->font().family(), "ＭＳ Ｐゴシック");
    EXPECT_EQ(next->font().pixelSize(), 12);
    EXPECT_EQ(label->font().family(), "ＭＳ Ｐゴシック");
    EXPECT_EQ(label->font().pixelSize(), 16);
    // Qt takes the shortcut from the letter after the ampersand in the caption, so the Japanese
    // captions must yield the same keys.
    EXPECT_EQ(next->shortcut(), QKeySequence(Qt::ALT | Qt::Key_N));
    EXPECT_EQ(cancel->shortcut(), QKeySequence(Qt::ALT | Qt::Key_C));
}

TEST_P(QtWindow, ShowsTheTextsOfItsLanguageAndItsPicture) {
    const Language& language = GetParam();
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8(language.caption));
    EXPECT_EQ(Native<QLabel>(*Form1->Label1)->text(), QString::fromUtf8(language.prompt));
    EXPECT_EQ(Native<QPushButton>(*Form1->Button1)->text(), QString::fromUtf8(language.next));
    EXPECT_EQ(Native<QPushButton>(*Form1->Button2)->text(), QString::fromUtf8(language.cancel));
    // Image1 shows in English only and Image2 in both languages.
    EXPECT_EQ(Native<QLabel>(*Form1->Image1)->isVisible(), !language.japanese);
    EXPECT_TRUE(Native<QLabel>(*Form1->Image2)->isVisible());
}

TEST_P(QtWindow, ScreenshotInTheBuildTree) {
    const QString path =
        QString(SCREENSHOT_DIR "/window-%1.png").arg(QString::fromUtf8(GetParam().name));
    // The picture is not compared with anything; the test fails only if it cannot be written, for
    // example because the folder does not exist.
    ASSERT_TRUE(window->grab().save(path)) << path.toStdString();
}

TEST_P(QtWindow, NotFoundWithTheRightsLineFitsInTheWindow) {
    // Sets the caption directly, without a search that fails; the next pass of the queue brings it
    // to the widget.
    Form1->Label1->Caption = NotFoundText(TextsFor(GetParam().japanese), true);
    application.ProcessMessages();
    auto* label = Native<QLabel>(*Form1->Label1);
    EXPECT_EQ(label->text().count('\n'), 1);
    EXPECT_LE(label->geometry().right(), 518);
    EXPECT_LT(label->geometry().bottom(), 272) << "clear of the buttons";
}

// Runs act from the event loop (the modal ones included) once ready says so.
void When(std::function<bool()> ready, std::function<void()> act) {
    // A zero timer fires on the next turn of whichever event loop is running, so this also works
    // inside a modal dialog. While ready says no, the step queues itself again; the lambda is
    // mutable so that it can move both functions on.
    QTimer::singleShot(0, [ready = std::move(ready), act = std::move(act)]() mutable {
        if (!ready()) {
            When(std::move(ready), std::move(act));
            return;
        }
        act();
    });
}

// "Use my own system..." on the real window: the modal dialog, Qt's file dialog asked for the
// kernel and answered with a real file, the check shown in the dialog, OK, and the window naming
// the system with Next enabled.
TEST_P(QtWindow, OwnSystemDialogAsksForTheKernelThroughQtsFileDialog) {
    const QTemporaryDir files;
    const QString kernel = files.filePath("zImage");
    // The file dialog is given a file that exists; its content does not matter, because the check
    // below is a fake.
    QFile(kernel).open(QIODevice::WriteOnly);
    // Puts the path it was given into its text, so the dialog's label shows which file reached the
    // check.
    installer.checkSystem = [](const sorvex::SystemChoice& choice) {
        return CheckedSystem{.Choice = choice, .KernelText = "checked " + choice.KernelPath};
    };
    auto* button = Native<QPushButton>(*Form1->Button4);
    EXPECT_EQ(button->shortcut(), QKeySequence(Qt::ALT | Qt::Key_U));
    EXPECT_EQ(Native<QPushButton>(*Form1->Button3)->nextInFocusChain(), button)
        << "tab order: Next, Cancel, Restore, then Use my own system";

    std::string dialogLabel;
    const auto modalIs = [](const QWidget* shown) {
        return [shown] { return QApplication::activeModalWidget() == shown; };
    };
    const auto fileQuestion = [] {
        return dynamic_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr;
    };
    const auto dialogWindow = [this] {
        return Form1->OwnSystemDialog() == nullptr ? nullptr
                                                   : backend.WindowOf(*Form1->OwnSystemDialog());
    };
    // The null test matters: with no dialog yet and no modal widget, modalIs would compare null
    // with null and say yes too early.
    When([&] { return dialogWindow() != nullptr && modalIs(dialogWindow())(); },
         [&] {
             TOwnSystemDialog& form = *Form1->OwnSystemDialog();
             // Queued before the click on KernelButton below, which stays in the file dialog's own
             // event loop until this step has answered it.
             When(fileQuestion, [&] {
                 auto& question = dynamic_cast<QFileDialog&>(*QApplication::activeModalWidget());
                 question.selectFile(kernel);
                 // QFileDialog makes accept protected; through its base class it can be called,
                 // and the override still runs.
                 static_cast<QDialog&>(question).accept();
             });
             When(
                 [&] {
                     // Waits for both: the file dialog is gone, so this dialog is the modal one
                     // again, and the check's text has reached the form.
                     return modalIs(dialogWindow())() &&
                            form.KernelLabel->Caption.starts_with("checked");
                 },
                 [&] {
                     // Read from the widget before OK hides the dialog, so that it is what the
                     // user would have seen.
                     dialogLabel = static_cast<QLabel*>(backend.WidgetOf(form, *form.KernelLabel))
                                       ->text()
                                       .toStdString();
                     static_cast<QPushButton*>(backend.WidgetOf(form, *form.OkButton))->click();
                 });
             static_cast<QPushButton*>(backend.WidgetOf(form, *form.KernelButton))->click();
         });
    // Returns only after OK has closed the dialog; every step queued above runs inside this call.
    button->click();
    application.ProcessMessages();

    EXPECT_EQ(dialogLabel, "checked " + kernel.toStdString());
    // The dialog object outlives OK and is only hidden, so it can still be asked for its window.
    EXPECT_FALSE(backend.WindowOf(*Form1->OwnSystemDialog())->isVisible());
    EXPECT_TRUE(Native<QLabel>(*Form1->Label1)->text().contains(kernel));
    EXPECT_TRUE(Native<QPushButton>(*Form1->Button1)->isEnabled());
}

// Names the events that reach a window, its platform window or one of its widgets, in order.
class EventLog : public QObject {
  public:
    explicit EventLog(QWidget& window) : window_(window) {
        // A filter on the application object sees the events of all objects in its thread, so the
        // children need no filters of their own.
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~EventLog() override { QCoreApplication::instance()->removeEventFilter(this); }
    const std::string& Seen() const { return seen_; }

  protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(receiver);
        // The platform window is a QWindow and no QWidget, so the cast gives null for it and it
        // has to be compared by address.
        if (receiver == window_.windowHandle() || widget == &window_ ||
            (widget != nullptr && window_.isAncestorOf(widget))) {
            seen_ += QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type());
            seen_ += ' ';
        }
        // False lets the event go on to its receiver: the log watches and changes nothing.
        return false;
    }

  private:
    QWidget& window_;
    std::string seen_;
};

// The window waiting for a click is mirrored from its form around every wait of the event loop.
// A pass that touched a widget although nothing had changed made events (a resize, a repaint)
// that ended the next wait at once, and the idle window kept a core busy.
TEST_P(QtWindow, MirroringAnUnchangedFormMakesNoEvents) {
    // Serves what showing the window left in the queue, before the log starts to count.
    application.ProcessMessages();
    const EventLog log(*window);
    for (int pass = 0; pass < 3; ++pass) {
        application.ProcessMessages();
    }
    // Compared as text, so a failure prints the names of the events that came.
    EXPECT_EQ(log.Seen(), "");
}

// The language's name ends each test's name, so names must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(BothLanguages, QtWindow, testing::Values(English, Japanese),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
