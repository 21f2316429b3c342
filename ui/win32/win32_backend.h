// The window layer's backend on Win32: forms become top-level windows with BUTTON and STATIC
// children, ProcessMessages serves the thread's message queue, message boxes are MessageBoxW.
#pragma once

#include "ui/backend.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

struct tagMSG;

namespace ui {

class NativeForm;

class Win32Backend : public Backend {
  public:
    Win32Backend();
    ~Win32Backend() override;

    // The native window of a form and of a control (as HWND values), for tests that look at them.
    void* WindowOf(const TForm& form) const;
    void* WindowOf(const TForm& form, const TComponent& control) const;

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
    // The system's open-file dialog.
    std::optional<std::string> AskForFile(const FileRequest& request) override;
    AnsiString ExeName() const override;
    void WatchHandle(std::intptr_t handle, std::function<void()> onSignalled) override;

  private:
    bool HandledAsKeyboardNavigation(tagMSG& message) const;
    void SyncAll();
    // The window a box or a dialog belongs to: an enabled shown one (the modal one while there is
    // one).
    void* TopWindow() const;
    void EnableOthers(const TForm& modal, bool enable);

    TApplication* application_ = nullptr;
    std::map<const TForm*, std::unique_ptr<NativeForm>> forms_;
    std::vector<std::pair<void*, std::function<void()>>> watched_;
};

} // namespace ui
