// A window of the layer: its own state, the controls it owns in the order of their creation, and
// closing.
#pragma once

#include "ui/controls.h"

#include <memory>
#include <utility>
#include <vector>

namespace ui {

class TApplication;

enum class TBorderStyle { Sizeable, Single };

// How a modal window was left; None while it is shown.
enum class TModalResult { None, Ok, Cancel };

struct TBorderIcons {
    bool SystemMenu = true;
    bool Minimize = true;
    bool Maximize = true;
};

// CanClose starts true; a handler that sets it false keeps the window open.
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

class TForm : public TComponent {
  public:
    TForm(TApplication& owner, std::string name);

    AnsiString Caption;
    // The window is placed here and not centred; the client area excludes border and title bar.
    int Left = 0;
    int Top = 0;
    int ClientWidth = 0;
    int ClientHeight = 0;
    TBorderStyle BorderStyle = TBorderStyle::Sizeable;
    TBorderIcons BorderIcons;
    SystemColor Color = SystemColor::ButtonFace;
    TFont Font;
    // The window's icon as an image file (PNG or Windows icon); empty keeps the platform's.
    std::vector<unsigned char> Icon;

    TNotifyEvent OnCreate;
    TCloseQueryEvent OnCloseQuery;

    // Set by a handler of a window shown modally: ShowModal returns it once that handler has
    // returned to the message loop.
    TModalResult ModalResult = TModalResult::None;

    // Asks OnCloseQuery; when the window may close and it is the main window, the application ends
    // once the running handler has returned to the message loop; a window shown modally is left
    // with Cancel.
    void Close();
    // Shows the window above the others, which take no input meanwhile, and serves the message
    // queue until ModalResult is set; hides it again. None when the application ended meanwhile.
    TModalResult ShowModal();

    // In painting order: the later a control was created, the higher it lies.
    const std::vector<std::unique_ptr<TComponent>>& Components() const { return components_; }
    const TFont& FontOf(const TControl& control) const;

  protected:
    template <class Component> Component* Create(std::string name) {
        auto component = std::make_unique<Component>(std::move(name));
        Component* created = component.get();
        components_.push_back(std::move(component));
        return created;
    }

  private:
    TApplication& owner_;
    bool shownModally_ = false;
    std::vector<std::unique_ptr<TComponent>> components_;
};

} // namespace ui
