// The backend for tests: a message queue on a clock that the test moves.
#include "ui/scripted/scripted_backend.h"

#include "ui/application.h"

#include <algorithm>
#include <stdexcept>
#include <tuple>

namespace ui {

// Plays a window system on a virtual clock. Clicks, close requests and other actions wait in
// posted_ with a due time; HandleMessage and ProcessMessages match timers_ to the forms' timers,
// move now_ and let DeliverDue run what has come due. Initialize has to come before a click, close
// request or tick is delivered, as these go through application_.
ScriptedBackend::ScriptedBackend(AnsiString exeName) : exeName_(std::move(exeName)) {}

void ScriptedBackend::Click(TButton& button, Clock delay) {
    // The action holds a reference, so the button must still exist when the queue delivers it.
    Post([this, &button] { application_->DeliverClick(button); }, delay);
}

void ScriptedBackend::RequestClose(TForm& form, Clock delay) {
    Post([this, &form] { application_->DeliverCloseRequest(form); }, delay);
}

void ScriptedBackend::Post(std::function<void()> action, Clock delay) {
    // The running number keeps actions with the same due time in the order they were posted.
    posted_.push_back({now_ + delay, postedCount_++, std::move(action)});
}

bool ScriptedBackend::IsShowing(const TForm& form) const {
    return std::find(showing_.begin(), showing_.end(), &form) != showing_.end();
}

void ScriptedBackend::Initialize(TApplication& application) {
    application_ = &application;
}

void ScriptedBackend::AddForm(TForm& form) {
    forms_.push_back(&form);
}

void ScriptedBackend::RemoveForm(TForm& form) {
    HideForm(form);
    std::erase(forms_, &form);
    // timers_ is keyed by raw pointers, so the form's entries go while its components can still be
    // listed and compared.
    std::erase_if(timers_, [&form](const auto& entry) {
        const auto& components = form.Components();
        return std::any_of(components.begin(), components.end(),
                           [&entry](const auto& c) { return c.get() == entry.first; });
    });
}

void ScriptedBackend::ShowForm(TForm& form) {
    if (!IsShowing(form)) {
        showing_.push_back(&form);
    }
}

void ScriptedBackend::HideForm(TForm& form) {
    std::erase(showing_, &form);
}

void ScriptedBackend::HandleMessage() {
    FollowTimers();
    Clock due{0};
    if (!NextDue(due)) {
        throw std::logic_error("scripted window: nothing left to happen, it would wait for ever");
    }
    // The next due time may already be past after Advance, and the clock must not run backwards:
    // at 500, something due at 300 leaves it at 500, something due at 800 moves it to 800.
    now_ = std::max(now_, due);
    DeliverDue();
}

void ScriptedBackend::ProcessMessages() {
    FollowTimers();
    // The clock moves after the timers are looked at: a timer of 100 ms found at 0 is due at 100,
    // so a step of 100 makes it tick in this same call.
    now_ += stepPerCall_;
    DeliverDue();
}

void ScriptedBackend::ShowMessageBox(const ShownMessage& box) {
    messages_.push_back(box);
}

void ScriptedBackend::AnswerFileRequests(std::vector<std::optional<std::string>> answers) {
    fileAnswers_.insert(fileAnswers_.end(), answers.begin(), answers.end());
}

std::optional<std::string> ScriptedBackend::AskForFile(const FileRequest& request) {
    fileRequests_.push_back(request);
    if (fileAnswers_.empty()) {
        throw std::logic_error(
            "scripted window: a question for a file that the test did not answer");
    }
    std::optional<std::string> answer = std::move(fileAnswers_.front());
    fileAnswers_.pop_front();
    return answer;
}

// Posted actions first, then timers: a timer's tick waits until the queue is otherwise empty.
// Each due timer ticks at most once per call, however long the queue was not served.
void ScriptedBackend::DeliverDue() {
    while (DeliverOnePosted()) {
    }
    FollowTimers();
    // Collected first, because handlers can change timers_ while the ticks are delivered; each
    // timer is looked up again before its turn, and one disabled meanwhile is skipped.
    std::vector<TTimer*> due;
    for (auto& [timer, state] : timers_) {
        if (state.due <= now_) {
            due.push_back(timer);
        }
    }
    for (TTimer* timer : due) {
        if (auto found = timers_.find(timer); found != timers_.end()) {
            // Counted from now, not from the missed due time: with an interval of 100, a tick due
            // at 100 but served at 350 is next due at 450. Set before the handler runs, which may
            // change the map.
            found->second.due = now_ + Clock{found->second.interval};
            application_->DeliverTimer(*timer);
            while (DeliverOnePosted()) {
            }
            FollowTimers();
        }
    }
}

bool ScriptedBackend::DeliverOnePosted() {
    auto first = posted_.end();
    for (auto it = posted_.begin(); it != posted_.end(); ++it) {
        if (it->due <= now_ && (first == posted_.end() || std::tie(it->due, it->order) <
                                                              std::tie(first->due, first->order))) {
            first = it;
        }
    }
    if (first == posted_.end()) {
        return false;
    }
    // Taken out of the queue before it runs, since the action may itself post and so move the
    // elements of posted_.
    auto action = std::move(first->action);
    posted_.erase(first);
    action();
    return true;
}

// Starts following timers that were enabled since the last look, with their first tick one
// interval from now, and forgets those that were disabled. A changed interval starts anew.
void ScriptedBackend::FollowTimers() {
    for (TForm* form : forms_) {
        for (const auto& component : form->Components()) {
            auto* timer = dynamic_cast<TTimer*>(component.get());
            if (timer == nullptr) {
                continue;
            }
            const bool running = timer->Enabled && timer->Interval > 0 && timer->OnTimer;
            auto found = timers_.find(timer);
            if (!running) {
                if (found != timers_.end()) {
                    timers_.erase(found);
                }
            } else if (found == timers_.end() || found->second.interval != timer->Interval) {
                timers_[timer] = {timer->Interval, now_ + Clock{timer->Interval}};
            }
        }
    }
}

// Finds the earliest due time among posted actions and followed timers. When there is neither, it
// returns false and leaves due untouched.
bool ScriptedBackend::NextDue(Clock& due) const {
    bool any = false;
    for (const auto& posted : posted_) {
        if (!any || posted.due < due) {
            due = posted.due;
            any = true;
        }
    }
    for (const auto& [timer, state] : timers_) {
        if (!any || state.due < due) {
            due = state.due;
            any = true;
        }
    }
    return any;
}

void ScriptedBackend::WatchHandle(std::intptr_t, std::function<void()> onSignalled) {
    watched_.push_back(std::move(onSignalled));
}

// Runs the handlers directly in the order they were registered, without the queue or the clock.
void ScriptedBackend::SignalWatchedHandles() {
    for (const auto& onSignalled : watched_) {
        onSignalled();
    }
}

} // namespace ui
