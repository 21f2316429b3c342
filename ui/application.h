// The application object: start-up (Initialize, CreateForm, Run), the message queue
// (ProcessMessages, Terminate), the program's own file and title, and the display of exceptions
// and messages. One application object lives at a time; Application points to it.
#pragma once

#include "ui/backend.h"
#include "ui/exception.h"
#include "ui/form.h"

#include <memory>
#include <utility>
#include <vector>

namespace ui {

class TApplication {
  public:
    explicit TApplication(Backend& backend);
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;
    ~TApplication();

    void Initialize();

    // Constructs a form, sets reference to it, runs its OnCreate; the first form made is the main
    // window.
    template <class Form, class... Args> void CreateForm(Form*& reference, Args&&... args) {
        auto form = std::make_unique<Form>(*this, std::forward<Args>(args)...);
        reference = form.get();
        AddForm(std::move(form));
    }

    // Shows the main window and serves the message queue until Terminate.
    void Run();
    void ProcessMessages();
    // For TForm::ShowModal: shows the form modally and serves the queue until its ModalResult is
    // set or the application ends.
    void ServeModally(TForm& form);
    // A modal question for an existing file (see Backend::AskForFile).
    std::optional<std::string> AskForFile(const FileRequest& request);
    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }
    TForm* MainForm() const { return mainForm_; }

    AnsiString ExeName() const;
    // The program's file name without directory and extension; message boxes carry it.
    AnsiString Title() const;

    void ShowMessage(const AnsiString& text);
    void ShowException(const Exception& exception);
    // Runs the handler from the message queue whenever the system handle is signalled (see
    // Backend::WatchHandle); an exception that escapes it is shown like any handler's.
    void WatchHandle(std::intptr_t handle, std::function<void()> onSignalled);
    // Inside a catch block: shows the exception being handled. A value of another class than
    // Exception is shown as an Exception with an empty message.
    void HandleException();

    // For backends: a native event reached the control. Disabled or hidden buttons and disabled
    // timers ignore it; an exception that escapes a handler is shown and the queue is served on.
    void DeliverClick(TButton& button);
    void DeliverTimer(TTimer& timer);
    void DeliverCloseRequest(TForm& form);

  private:
    void AddForm(std::unique_ptr<TForm> form);
    template <class Event> void Deliver(Event&& event);

    Backend& backend_;
    std::vector<std::unique_ptr<TForm>> forms_;
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
};

extern TApplication* Application;

// A modal box with the text and an OK button, titled with the application's title.
void ShowMessage(const AnsiString& text);

} // namespace ui
