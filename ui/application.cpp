// The application object of the window layer.
#include "ui/application.h"

namespace ui {

// Owns the forms and passes control between them and the backend. Calls go out to the Backend;
// native events come back through the Deliver functions, which run the form's handler and turn an
// escaping exception into a message box. Run and ServeModally both serve one HandleMessage at a
// time and then recheck their condition, so handlers end them by setting state. Initialize comes
// before the first form, as the backend ties its windows to the application given there.
TApplication* Application = nullptr;

TApplication::TApplication(Backend& backend) : backend_(backend) {
    Application = this;
}

TApplication::~TApplication() {
    // The backend lets go of each form while it still exists, because native windows hold
    // references into it.
    for (auto& form : forms_) {
        backend_.RemoveForm(*form);
    }
    if (Application == this) {
        Application = nullptr;
    }
}

void TApplication::Initialize() {
    backend_.Initialize(*this);
}

void TApplication::AddForm(std::unique_ptr<TForm> form) {
    TForm& added = *form;
    forms_.push_back(std::move(form));
    // Set before OnCreate runs, so a first form that closes itself there already ends the
    // application; Run then shows and hides it without serving a message.
    if (mainForm_ == nullptr) {
        mainForm_ = &added;
    }
    backend_.AddForm(added);
    if (added.OnCreate) {
        added.OnCreate(&added);
    }
}

void TApplication::Run() {
    if (mainForm_ == nullptr) {
        return;
    }
    backend_.ShowForm(*mainForm_);
    while (!terminated_) {
        backend_.HandleMessage();
    }
    backend_.HideForm(*mainForm_);
}

void TApplication::ProcessMessages() {
    backend_.ProcessMessages();
}

void TApplication::ServeModally(TForm& form) {
    backend_.ShowModalForm(form);
    while (form.ModalResult == TModalResult::None && !terminated_) {
        backend_.HandleMessage();
    }
    backend_.EndModalForm(form);
}

std::optional<std::string> TApplication::AskForFile(const FileRequest& request) {
    return backend_.AskForFile(request);
}

AnsiString TApplication::ExeName() const {
    return backend_.ExeName();
}

AnsiString TApplication::Title() const {
    AnsiString name = ExeName();
    const auto directoryEnd = name.find_last_of("/\\");
    if (directoryEnd != AnsiString::npos) {
        name.erase(0, directoryEnd + 1);
    }
    const auto extension = name.rfind('.');
    // Only the last dot counts, so "setup.v2.exe" gives "setup.v2"; a name whose only dot comes
    // first, such as ".tool", stays whole.
    if (extension != AnsiString::npos && extension > 0) {
        name.erase(extension);
    }
    return name;
}

void TApplication::ShowMessage(const AnsiString& text) {
    backend_.ShowMessageBox({Title(), text, MessageKind::Plain});
}

void TApplication::ShowException(const Exception& exception) {
    backend_.ShowMessageBox({Title(), exception.Message(), MessageKind::Error});
}

void TApplication::WatchHandle(std::intptr_t handle, std::function<void()> onSignalled) {
    backend_.WatchHandle(handle, [this, onSignalled = std::move(onSignalled)] {
        Deliver([&onSignalled] { onSignalled(); });
    });
}

void TApplication::HandleException() {
    try {
        // Rethrows the exception in flight to sort it by type; with none in flight this would call
        // std::terminate.
        throw;
    } catch (const Exception& exception) {
        ShowException(exception);
    } catch (...) {
        ShowException(Exception(""));
    }
}

template <class Event> void TApplication::Deliver(Event&& event) {
    try {
        event();
    } catch (...) {
        HandleException();
    }
}

void TApplication::DeliverClick(TButton& button) {
    // An empty OnClick has to stop here: calling it would throw std::bad_function_call, which
    // Deliver would show as a box without text.
    if (!button.Enabled || !button.Visible || !button.OnClick) {
        return;
    }
    Deliver([&button] { button.OnClick(&button); });
}

void TApplication::DeliverTimer(TTimer& timer) {
    if (!timer.Enabled || !timer.OnTimer) {
        return;
    }
    Deliver([&timer] { timer.OnTimer(&timer); });
}

void TApplication::DeliverCloseRequest(TForm& form) {
    Deliver([&form] { form.Close(); });
}

void ShowMessage(const AnsiString& text) {
    Application->ShowMessage(text);
}

} // namespace ui
