// What a backend does for the layer: mirror forms into native windows, serve the message queue,
// show message boxes and name the program's own file. Native events come back through
// TApplication's Deliver functions.
#pragma once

#include "ui/controls.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace ui {

class TApplication;
class TForm;

enum class MessageKind { Plain, Error };

// A question for an existing file, asked in a modal window of the system's own.
struct FileRequest {
    AnsiString Title;
};

struct ShownMessage {
    AnsiString Title;
    AnsiString Text;
    MessageKind Kind = MessageKind::Plain;
};

class Backend {
  public:
    Backend() = default;
    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;
    virtual ~Backend() = default;

    // Prepares the native side for this application; events go to it from now on.
    virtual void Initialize(TApplication& application) = 0;
    // A form has been constructed (its OnCreate has not run yet) or is about to be destroyed.
    virtual void AddForm(TForm& form) = 0;
    virtual void RemoveForm(TForm& form) = 0;
    virtual void ShowForm(TForm& form) = 0;
    virtual void HideForm(TForm& form) = 0;
    // Shows the form above the others, which take no clicks or keys until EndModalForm hides it
    // again; it may be shown so once more later.
    virtual void ShowModalForm(TForm& form) = 0;
    virtual void EndModalForm(TForm& form) = 0;
    // Waits until something happens, then handles everything pending.
    virtual void HandleMessage() = 0;
    // Handles everything pending now, without waiting.
    virtual void ProcessMessages() = 0;
    // Modal, with a single OK button; returns once the user has closed it.
    virtual void ShowMessageBox(const ShownMessage& box) = 0;
    // Modal; the file chosen, its path in UTF-8 (as paths are above the platform layer), or
    // nothing when the user cancelled.
    virtual std::optional<std::string> AskForFile(const FileRequest& request) = 0;
    // The path of the program's own file.
    virtual AnsiString ExeName() const = 0;
    // From now on, whenever the system handle is signalled (a descriptor that has become readable
    // on POSIX, an event that is set on Windows), the message queue calls onSignalled, which must
    // clear it. The wait for messages wakes for it too, so nothing has to poll.
    virtual void WatchHandle(std::intptr_t handle, std::function<void()> onSignalled) = 0;
};

} // namespace ui
