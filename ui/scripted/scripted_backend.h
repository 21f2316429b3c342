// The backend for tests: no display. A test clicks buttons and asks the window to close; those
// actions, and the ticks of enabled timers, are delivered by ProcessMessages once they are due on
// a clock that the test moves. Message boxes are recorded and answered at once with OK.
#pragma once

#include "ui/backend.h"
#include "ui/form.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace ui {

class ScriptedBackend : public Backend {
  public:
    using Clock = std::chrono::milliseconds;

    explicit ScriptedBackend(AnsiString exeName = "/usr/bin/sorvex-installer");

    // User actions, delivered by the first ProcessMessages at or after Now() + delay. A click on
    // a disabled or hidden button is lost, as a real one would be.
    void Click(TButton& button, Clock delay = Clock{0});
    void RequestClose(TForm& form, Clock delay = Clock{0});
    // Anything else the test wants to do from inside the message queue.
    void Post(std::function<void()> action, Clock delay = Clock{0});

    // Moves the clock; nothing is delivered until the queue is served.
    void Advance(Clock step) { now_ += step; }
    // Lets every ProcessMessages call move the clock by step first, as work done between two
    // calls takes time.
    void AdvanceOnEveryProcessMessages(Clock step) { stepPerCall_ = step; }
    Clock Now() const { return now_; }

    const std::vector<ShownMessage>& Messages() const { return messages_; }
    // The answers to the coming questions for a file, in turn (nothing: the user cancels). A
    // question with no answer left is a fault of the test and throws.
    void AnswerFileRequests(std::vector<std::optional<std::string>> answers);
    const std::vector<FileRequest>& FileRequests() const { return fileRequests_; }
    bool IsShowing(const TForm& form) const;

    void Initialize(TApplication& application) override;
    void AddForm(TForm& form) override;
    void RemoveForm(TForm& form) override;
    void ShowForm(TForm& form) override;
    void HideForm(TForm& form) override;
    void ShowModalForm(TForm& form) override { ShowForm(form); }
    void EndModalForm(TForm& form) override { HideForm(form); }
    // With nothing due, moves the clock to the next posted action or timer tick. A window with
    // nothing left to happen would wait for ever: that is a fault of the test and throws.
    void HandleMessage() override;
    void ProcessMessages() override;
    void ShowMessageBox(const ShownMessage& box) override;
    std::optional<std::string> AskForFile(const FileRequest& request) override;
    AnsiString ExeName() const override { return exeName_; }
    // Handles are only remembered: a test signals them with SignalWatchedHandles.
    void WatchHandle(std::intptr_t handle, std::function<void()> onSignalled) override;
    // As if every watched handle had been signalled: their handlers run now.
    void SignalWatchedHandles();

  private:
    struct Posted {
        Clock due;
        std::uint64_t order;
        std::function<void()> action;
    };
    struct TimerState {
        int interval;
        Clock due;
    };

    void DeliverDue();
    void FollowTimers();
    bool DeliverOnePosted();
    bool NextDue(Clock& due) const;

    AnsiString exeName_;
    TApplication* application_ = nullptr;
    std::vector<TForm*> forms_;
    std::vector<const TForm*> showing_;
    std::vector<Posted> posted_;
    std::uint64_t postedCount_ = 0;
    std::map<TTimer*, TimerState> timers_;
    std::vector<ShownMessage> messages_;
    std::deque<std::optional<std::string>> fileAnswers_;
    std::vector<FileRequest> fileRequests_;
    std::vector<std::function<void()>> watched_;
    Clock now_{0};
    Clock stepPerCall_{0};
};

} // namespace ui
