// The controls of the window layer: plain objects that hold their state and their events. A
// backend mirrors this state into native widgets and feeds native events back; nothing here knows
// which backend is in use.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ui {

// Every text of the layer is an 8-bit string in code page 932: ASCII as it is, Japanese as
// Shift-JIS bytes. Backends convert for display.
using AnsiString = std::string;

class TObject {
  public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
};

// Handlers receive the object that raised the event.
using TNotifyEvent = std::function<void(TObject* Sender)>;

enum class SystemColor { ButtonFace, WindowText };
enum class FontCharset { Default, ShiftJis };

struct TFont {
    AnsiString Name;
    FontCharset Charset = FontCharset::Default;
    // Negative: the character height in pixels without internal leading; positive: the height of
    // the character cell.
    int Height = -12;
    SystemColor Color = SystemColor::WindowText;
};

class TComponent : public TObject {
  public:
    explicit TComponent(std::string name) : Name(std::move(name)) {}
    const std::string Name;
};

class TControl : public TComponent {
  public:
    using TComponent::TComponent;
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool Visible = true;
    bool Enabled = true;
    // When set, the control shows the form's font and Font is not used.
    bool ParentFont = true;
    TFont Font;

    void SetBounds(int left, int top, int width, int height) {
        Left = left;
        Top = top;
        Width = width;
        Height = height;
    }
};

// A push button; "&" in the caption marks the access key (Alt with the following letter).
class TButton : public TControl {
  public:
    using TControl::TControl;
    AnsiString Caption;
    int TabOrder = 0;
    TNotifyEvent OnClick;
};

// One or more lines of text ("\n" breaks a line).
class TLabel : public TControl {
  public:
    using TControl::TControl;
    AnsiString Caption;
    // When set, the label's width and height follow its text; Left and Top stay. With WordWrap,
    // only the height follows, and Width stays.
    bool AutoSize = true;
    // When set, a line wider than Width is broken between words onto the next.
    bool WordWrap = false;
};

// A picture drawn at its own size at the top-left corner of the box, neither stretched nor
// centred.
class TImage : public TControl {
  public:
    using TControl::TControl;
    // The picture as an image file (a Windows bitmap or a PNG); empty shows nothing.
    std::vector<unsigned char> Picture;
};

// A bar filled to Position between Min and Max, which tells how far a long task has come. Its
// AccessibleName is what a screen reader says the bar is.
class TProgressBar : public TControl {
  public:
    using TControl::TControl;
    int Min = 0;
    int Max = 100;
    int Position = 0;
    AnsiString AccessibleName;
};

// Raises OnTimer every Interval milliseconds while Enabled. Ticks arrive only while the message
// queue is served, and ticks missed while it was not are folded into one.
class TTimer : public TComponent {
  public:
    using TComponent::TComponent;
    bool Enabled = true;
    int Interval = 1000;
    TNotifyEvent OnTimer;
};

} // namespace ui
