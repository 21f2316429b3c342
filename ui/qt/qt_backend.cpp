// The window layer's backend on Qt 6 Widgets.
#include "ui/qt/qt_backend.h"

#include "ui/qt/form_window.h"
#include "ui/shift_jis.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QSocketNotifier>

namespace ui {

// Keeps one FormWindow per form in windows_ and runs Qt's event queue for the application's loops.
// State flows to the widgets through SyncAll, before and after each turn of the queue and before a
// dialog opens; clicks, ticks and close requests return through the FormWindow. Initialize must
// come before AddForm, which needs application_ and a running QApplication, and AddForm before
// showing or hiding a form, as at throws for an unknown one.
QtBackend::QtBackend(int& argc, char** argv) : argc_(argc), argv_(argv) {}

QtBackend::~QtBackend() = default;

QWidget* QtBackend::WindowOf(const TForm& form) const {
    const auto found = windows_.find(&form);
    return found == windows_.end() ? nullptr : found->second.get();
}

QWidget* QtBackend::WidgetOf(const TForm& form, const TComponent& control) const {
    const auto found = windows_.find(&form);
    return found == windows_.end() ? nullptr : found->second->WidgetOf(control);
}

void QtBackend::Initialize(TApplication& application) {
    // Qt allows a single application object, so one that already exists is used and stays with its
    // owner.
    if (QApplication::instance() == nullptr) {
        qtApplication_ = std::make_unique<QApplication>(argc_, argv_);
    }
    application_ = &application;
}

void QtBackend::AddForm(TForm& form) {
    // The form must own all its controls and timers by now: the window makes widgets only for the
    // components present, and Sync looks each one up with at, which throws for a later one.
    windows_[&form] = std::make_unique<FormWindow>(form, *application_);
}

void QtBackend::RemoveForm(TForm& form) {
    windows_.erase(&form);
}

void QtBackend::ShowForm(TForm& form) {
    FormWindow& window = *windows_.at(&form);
    window.Sync();
    window.show();
}

void QtBackend::HideForm(TForm& form) {
    // A plain close() would end in closeEvent, which ignores it and asks the form instead.
    windows_.at(&form)->CloseNatively();
}

void QtBackend::ShowModalForm(TForm& form) {
    FormWindow& window = *windows_.at(&form);
    // Set while the window is hidden, because Qt applies a change of modality only at the next
    // show.
    window.setWindowModality(Qt::ApplicationModal);
    window.Sync();
    window.show();
    window.activateWindow();
}

void QtBackend::EndModalForm(TForm& form) {
    // Hidden rather than closed with CloseNatively, which would leave closing_ set, so that at the
    // next showing the title bar's button would bypass OnCloseQuery.
    windows_.at(&form)->hide();
}

// Handlers that change the state from inside Qt's queue bring their window up to date
// themselves; the state may also change between two calls, so both ends look once more.
void QtBackend::HandleMessage() {
    SyncAll();
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    SyncAll();
}

void QtBackend::ProcessMessages() {
    SyncAll();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    SyncAll();
}

void QtBackend::ShowMessageBox(const ShownMessage& box) {
    SyncAll();
    QWidget* parent = TopWindow();
    QMessageBox native(box.Kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                       QString::fromStdString(ShiftJisToUtf8(box.Title)),
                       QString::fromStdString(ShiftJisToUtf8(box.Text)), QMessageBox::Ok, parent);
    native.exec();
}

std::optional<std::string> QtBackend::AskForFile(const FileRequest& request) {
    SyncAll();
    QFileDialog native(TopWindow(), QString::fromStdString(ShiftJisToUtf8(request.Title)));
    native.setFileMode(QFileDialog::ExistingFile);
    native.setOption(QFileDialog::DontUseNativeDialog);
    const bool chosen = native.exec() == QDialog::Accepted && !native.selectedFiles().empty();
    SyncAll();
    if (!chosen) {
        return std::nullopt;
    }
    return QFile::encodeName(native.selectedFiles().front()).toStdString();
}

QWidget* QtBackend::TopWindow() const {
    // An active modal window must be the parent, or the dialog could open beneath it. Otherwise
    // the last visible window in the order of windows_ is taken, and with none visible the dialog
    // has no parent.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        return modal;
    }
    QWidget* shown = nullptr;
    for (const auto& [form, window] : windows_) {
        if (window->isVisible()) {
            shown = window.get();
        }
    }
    return shown;
}

AnsiString QtBackend::ExeName() const {
    return QCoreApplication::applicationFilePath().toLocal8Bit().toStdString();
}

void QtBackend::WatchHandle(std::intptr_t handle, std::function<void()> onSignalled) {
    auto notifier =
        std::make_unique<QSocketNotifier>(static_cast<qintptr>(handle), QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(),
                     [this, onSignalled = std::move(onSignalled)] {
                         onSignalled();
                         // Unlike a click or a tick, this signal belongs to no window that would
                         // sync itself afterwards, so all are brought up to date.
                         SyncAll();
                     });
    watched_.push_back(std::move(notifier));
}

void QtBackend::SyncAll() {
    for (const auto& [form, window] : windows_) {
        window->Sync();
    }
}

} // namespace ui
