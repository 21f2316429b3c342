// The backend test's view of the Qt backend, on Qt's offscreen platform.
#include "tests/ui/native_view.h"
#include "ui/qt/qt_backend.h"

#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace ui::testing {

// Looks up the live Qt widget behind a form or control through the backend, then reads its
// properties or sends it the input a user would give. The backend is held here together with the
// argument strings it is built from, and every NativeView method goes through it. Both lookups
// dereference what the backend returns, so the form's window must exist before anything is asked
// about it. Key presses and focus queries first make the window active, while traffic is recorded
// by an event filter on the whole application for the length of one action.
struct NativeView::Native {
    Native() { qputenv("QT_QPA_PLATFORM", "offscreen"); }
    // These three come before the backend because members are initialised in order and it takes
    // them. QApplication needs argc and argv to stay valid for its whole life, so they are members
    // and not locals.
    int argc = 1;
    // The message box test expects this very name as the program's title. It is a writable array
    // because argv holds pointers to non-const char.
    char name[32] = "ui_backend_test";
    char* argv[2] = {name, nullptr};
    QtBackend backend{argc, argv};

    QWidget& Of(const TForm& form) const { return *backend.WindowOf(form); }
    QWidget& Of(const TForm& form, const TComponent& control) const {
        return *backend.WidgetOf(form, control);
    }
};

NativeView::NativeView() : native_(std::make_unique<Native>()) {}

// Defined here because the unique_ptr can delete a Native only where that type is complete.
NativeView::~NativeView() = default;

Backend& NativeView::TheBackend() {
    return native_->backend;
}

std::string NativeView::Title(const TForm& form) const {
    return native_->Of(form).windowTitle().toStdString();
}

Place NativeView::Window(const TForm& form) const {
    const QWidget& window = native_->Of(form);
    // In Qt, pos() includes the window frame while width() and height() leave it out, which gives
    // the mix of outer edge and client size that Place promises for a window.
    return {window.pos().x(), window.pos().y(), window.width(), window.height()};
}

Frame NativeView::FrameOf(const TForm& form) const {
    const QWidget& window = native_->Of(form);
    const Qt::WindowFlags flags = window.windowFlags();
    return {
        .SystemMenu = flags.testFlag(Qt::WindowSystemMenuHint),
        .CloseButton = flags.testFlag(Qt::WindowCloseButtonHint),
        .MinimizeButton = flags.testFlag(Qt::WindowMinimizeButtonHint),
        .MaximizeButton = flags.testFlag(Qt::WindowMaximizeButtonHint),
        .Resizable = window.minimumSize() != window.maximumSize(),
        .ButtonFaceBackground = window.palette().color(QPalette::Window) ==
                                QApplication::palette().color(QPalette::Button),
    };
}

bool NativeView::IsShown(const TForm& form) const {
    return native_->Of(form).isVisible();
}

Place NativeView::PlaceOf(const TForm& form, const TComponent& control) const {
    // The geometry is relative to the parent widget, so it matches the control's Left and Top when
    // that parent is the form's window.
    const QRect place = native_->Of(form, control).geometry();
    return {place.x(), place.y(), place.width(), place.height()};
}

std::string NativeView::TextOf(const TForm& form, const TComponent& control) const {
    const QWidget& widget = native_->Of(form, control);
    if (const auto* button = qobject_cast<const QPushButton*>(&widget)) {
        return button->text().toStdString();
    }
    // Whatever is not a button must be a label: for other widgets, such as a progress bar, the
    // cast gives null.
    return qobject_cast<const QLabel*>(&widget)->text().toStdString();
}

std::string NativeView::AccessibleNameOf(const TForm& form, const TComponent& control) const {
    return native_->Of(form, control).accessibleName().toStdString();
}

int NativeView::ProgressOf(const TForm& form, const TComponent& bar) const {
    return qobject_cast<const QProgressBar*>(&native_->Of(form, bar))->value();
}

bool NativeView::IsEnabled(const TForm& form, const TComponent& control) const {
    return native_->Of(form, control).isEnabled();
}

bool NativeView::IsShown(const TForm& form, const TComponent& control) const {
    // Qt reports a child as visible only while its window is shown too.
    return native_->Of(form, control).isVisible();
}

// Where the named face is missing, the backend lists stand-ins that write Japanese behind it.
FontSeen NativeView::FontOf(const TForm& form, const TComponent& control) const {
    const QFont font = native_->Of(form, control).font();
    const QStringList families = font.families();
    const bool japanese = std::any_of(families.begin(), families.end(), [](const QString& family) {
        return QFontDatabase::writingSystems(family).contains(QFontDatabase::Japanese);
    });
    // The first family is the one asked for by name; value(0) gives an empty string if the list is
    // empty. The pixel size is positive, so a design height of -12 reads as 12.
    return {families.value(0).toStdString(), font.pixelSize(), japanese};
}

bool NativeView::FitsItsText(const TForm& form, const TComponent& label) const {
    const auto& widget = static_cast<const QLabel&>(native_->Of(form, label));
    if (!widget.wordWrap()) {
        return widget.size() == widget.sizeHint();
    }
    // The height of 10000 is just room for the lines to flow down. A word too long to break makes
    // the rectangle wider than the label, which the width check below catches.
    const QRect lines = widget.fontMetrics().boundingRect(
        QRect(0, 0, widget.width(), 10000), Qt::AlignLeft | Qt::TextWordWrap, widget.text());
    return widget.height() == widget.heightForWidth(widget.width()) &&
           lines.width() <= widget.width();
}

bool NativeView::IsDefaultButton(const TForm& form, const TComponent& button) const {
    const auto& native = static_cast<const QPushButton&>(native_->Of(form, button));
    // An autoDefault button becomes the default one in a dialog when it gets the focus, so both
    // flags must be off for Enter to press nothing.
    return native.isDefault() || native.autoDefault();
}

const TComponent* NativeView::Focused(const TForm& form) const {
    QApplication::setActiveWindow(&native_->Of(form));
    for (const auto& component : form.Components()) {
        // The second condition matters when nothing has the focus: a component without a widget,
        // where the lookup gives null, would otherwise match the null focus widget.
        if (native_->backend.WidgetOf(form, *component) == QApplication::focusWidget() &&
            QApplication::focusWidget() != nullptr) {
            return component.get();
        }
    }
    return nullptr;
}

void NativeView::PressTab(const TForm& form) {
    QApplication::setActiveWindow(&native_->Of(form));
    QWidget* focused = QApplication::focusWidget();
    // The key goes to the focused widget, as a real keyboard's would, or to the window if none has
    // the focus.
    QTest::keyClick(focused != nullptr ? focused : &native_->Of(form), Qt::Key_Tab);
}

void NativeView::Click(const TForm& form, const TComponent& button) {
    // Press and release are delivered before this returns, at the widget's centre, so a test can
    // read the effect without serving the queue.
    QTest::mouseClick(&native_->Of(form, button), Qt::LeftButton);
}

void NativeView::PressAccessKey(const TForm& form, char letter) {
    QWidget& window = native_->Of(form);
    // Shortcuts go to the active window only, which the offscreen platform makes no window by
    // itself.
    QApplication::setActiveWindow(&window);
    // Qt's key codes for A to Z equal the capital letters' character codes, so letter must be a
    // capital: 'G' is Qt::Key_G.
    QTest::keyClick(&window, static_cast<Qt::Key>(letter), Qt::AltModifier);
    // A shortcut animates the click, which lands a moment later.
    QTest::qWait(200);
}

void NativeView::AskToClose(const TForm& form) {
    // close() sends the window the same close event as the title bar button, so the form can still
    // refuse.
    native_->Of(form).close();
}

void NativeView::CloseNextMessageBox(MessageBoxSeen& seen) {
    // The box blocks its caller in an event loop of its own, so the reading is scheduled
    // beforehand and fires inside that loop. It fires once: if the queue is served before the box
    // is up, it finds none and gives up. The caller's seen must outlive it.
    QTimer::singleShot(0, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        seen.Title = box->windowTitle().toStdString();
        seen.Text = box->text().toStdString();
        seen.OnlyOk = box->standardButtons() == QMessageBox::Ok;
        // Accepting ends the box's loop and lets the blocked caller go on, so the fields are read
        // first.
        box->accept();
    });
}

namespace {

// Tells of every event that reaches one window or its children.
class EventWatch : public QObject {
  public:
    // Keeps a reference to the window, which must outlive the watch.
    EventWatch(const QWidget& window, std::function<void(QObject*, QEvent*)> note)
        : window_(window), note_(std::move(note)) {}

    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (receiver == &window_ || window_.isAncestorOf(qobject_cast<QWidget*>(receiver))) {
            note_(receiver, event);
        }
        // Returning false passes the event on to its receiver, so watching does not change what
        // happens.
        return false;
    }

  private:
    const QWidget& window_;
    std::function<void(QObject*, QEvent*)> note_;
};

} // namespace

std::vector<std::string> NativeView::TrafficDuring(const TForm& form,
                                                   const std::function<void()>& action) {
    std::vector<std::string> seen;
    EventWatch watch(native_->Of(form), [this, &form, &seen](QObject* receiver, QEvent* event) {
        // Stays as it is for the window itself and for child widgets that belong to no component.
        // A paint event, 12 in Qt's numbering, sent to the Status label becomes "event 12 to
        // Status".
        std::string name = "the form";
        for (const auto& component : form.Components()) {
            if (native_->backend.WidgetOf(form, *component) == receiver) {
                name = component->Name;
            }
        }
        seen.push_back("event " + std::to_string(event->type()) + " to " + name);
    });
    // A filter on the application object sees events for every receiver in the program's main
    // thread, which is why the watch sorts out those of this window.
    QCoreApplication::instance()->installEventFilter(&watch);
    action();
    QCoreApplication::instance()->removeEventFilter(&watch);
    return seen;
}

void NativeView::RepaintWhole(const TForm& form) {
    // repaint() draws at once, where update() would only queue a paint event.
    native_->Of(form).repaint();
}

// Qt draws the whole widget into the picture, so a picture never shows a stale part.
Picture NativeView::PictureOf(const TForm& form, const std::string& pathStem) const {
    const QImage image = native_->Of(form).grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (!pathStem.empty()) {
        image.save(QString::fromStdString(pathStem + ".png"));
    }
    // ClientLeft and ClientTop stay 0, because grab() takes the widget without its window frame.
    Picture picture;
    picture.Width = image.width();
    picture.Height = image.height();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // RGB32 pixels carry 0xFF in the top byte: 0xFF3366CC is stored as 0x3366CC. Going row
            // by row matches the y * Width + x that At() uses.
            picture.Pixels.push_back(image.pixel(x, y) & 0xFFFFFFu);
        }
    }
    return picture;
}

} // namespace ui::testing
