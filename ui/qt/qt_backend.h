// The window layer's backend on Qt 6 Widgets: forms become native windows, ProcessMessages serves
// Qt's event queue, message boxes are QMessageBoxes.
#pragma once

#include "ui/backend.h"

#include <map>
#include <memory>
#include <vector>

class QApplication;
class QSocketNotifier;
class QWidget;

namespace ui {

class FormWindow;

class QtBackend : public Backend {
  public:
    // argc and argv are handed to Qt, which keeps them; they must outlive the backend.
    QtBackend(int& argc, char** argv);
    ~QtBackend() override;

    // The native window of a form and the widget of a control, for tests that look at them.
    QWidget* WindowOf(const TForm& form) const;
    QWidget* WidgetOf(const TForm& form, const TComponent& control) const;

    // Makes the Qt application, unless the process has one already.
    void Initialize(TApplication& application) override;
    void AddForm(TForm& form) override;
    void RemoveForm(TForm& form) override;
    void ShowForm(TForm& form) override;
    void HideForm(TForm& form) override;
    void ShowModalForm(TForm& form) override;
    void EndModalForm(TForm& form) override;
    void HandleMessage() override;
    void ProcessMessages() override;
    void ShowMessageBox(const ShownMessage& box) override;
    // Qt's own file dialog, which looks the same on every desktop and in the offscreen platform.
    std::optional<std::string> AskForFile(const FileRequest& request) override;
    AnsiString ExeName() const override;
    void WatchHandle(std::intptr_t handle, std::function<void()> onSignalled) override;

  private:
    void SyncAll();
    // The window a box or a dialog belongs to: the modal one if any, else a shown one.
    QWidget* TopWindow() const;

    int& argc_;
    char** argv_;
    std::unique_ptr<QApplication> qtApplication_;
    TApplication* application_ = nullptr;
    std::map<const TForm*, std::unique_ptr<FormWindow>> windows_;
    std::vector<std::unique_ptr<QSocketNotifier>> watched_;
};

} // namespace ui
